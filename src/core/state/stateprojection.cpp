// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/stateprojection.h"

#include "state/appstate.h"

namespace tidewell {

StateProjection::StateProjection(const AppState& state, QObject* parent)
    : ListProjection(state.sharedCache(), parent)
{
    setLastReadId(state.lastReadId());
    setQuery(state.listQuery());
    connect(&state, &AppState::lastReadIdChanged, this, [this, &state] { setLastReadId(state.lastReadId()); });
    connect(&state, &AppState::listQueryChanged, this, [this, &state] { setQuery(state.listQuery()); });
}

} // namespace tidewell
