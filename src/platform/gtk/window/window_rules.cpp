/*
 * Two sizes are remembered, the last one reported and the one a write made stale, so that late
 * echoes can be dropped.
 */
#include "platform/gtk/window/window_rules.h"

#include <algorithm>

namespace musicbox::gtk {

void ConfigureSizeFilter::Created(WindowSize size) {
    reported_ = size;
    stale_.reset();
}

WindowSize ConfigureSizeFilter::Written(WindowSize size) {
    const WindowSize written{std::max(size.width, 1), std::max(size.height, 1)};
    // A second write keeps the first stale size: 800, then 900, then 1000 still waits out 800.
    const WindowSize stale = stale_.value_or(reported_);
    stale_ = written != stale ? std::optional(stale) : std::nullopt;
    return written;
}

std::optional<WindowSize> ConfigureSizeFilter::Reported(WindowSize size) {
    reported_ = size;
    if (stale_ && size == *stale_ && reports_ == Reports::Echoes) return std::nullopt;
    stale_.reset();
    return size;
}

}  // namespace musicbox::gtk
