// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/stateprojection.h"

#include "lists/projectionloader.h"
#include "state/appstate.h"

namespace tidewell {

StateProjection::StateProjection(const AppState& state, QObject* parent)
    : StateProjection(state, std::make_unique<const ProjectionLoader>(), parent)
{ }

StateProjection::StateProjection(const AppState& state, std::unique_ptr<const ProjectionLoader> loader, QObject* parent)
    : ListProjection(state.sharedCache(), state.lastReadId(), state.listQuery(), std::move(loader), parent)
{
    connect(&state, &AppState::lastReadIdChanged, this, [this, &state] { setLastReadId(state.lastReadId()); });
    connect(&state, &AppState::listQueryChanged, this, [this, &state] { setQuery(state.listQuery()); });
}

} // namespace tidewell
