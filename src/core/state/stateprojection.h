// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/listprojection.h"

namespace tidewell {

class AppState;

// The lists of one state: a projection of its cache that follows its read position (from the state's one owner of
// it) and its filter and orderings. Built where the program is wired and handed to the windows that show it.
class StateProjection : public ListProjection
{
    Q_OBJECT
public:
    explicit StateProjection(const AppState& state, QObject* parent = nullptr);
    // The same, reading the cache through `loader`.
    StateProjection(const AppState& state, std::unique_ptr<const ProjectionLoader> loader, QObject* parent = nullptr);
};

} // namespace tidewell
