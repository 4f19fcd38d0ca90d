#include "platform/gtk/window/pane_switch.h"

#include <utility>

namespace musicbox::gtk {
namespace {

// How long a destroyed pane's picture stays at most under the pane shown in its place, while
// that one has not drawn its page: the main pane, compositing in the engine's sandbox, draws
// its first frame 0.5 to 2 s after it is shown on a busy machine (measured with
// bench/startup_report.py).
constexpr guint RetiringLimitMilliseconds = 2000;

}  // namespace

void PaneSwitch::Retire(std::unique_ptr<WebPane> pane, WebPane* cover) {
    Finish();
    pane->Retire();
    retiring_ = std::move(pane);
    cover_ = cover;
    FinishIn(cover != nullptr ? RetiringLimitMilliseconds : 0);
    // Not from inside the cover's draw: the view goes from the loop.
    if (cover != nullptr) cover->WhenPageDrawn([this] { FinishIn(0); });
}

void PaneSwitch::FinishIn(guint milliseconds) {
    if (source_ != 0) g_source_remove(source_);
    source_ = g_timeout_add(
        milliseconds,
        +[](gpointer user) -> gboolean {
            auto* self = static_cast<PaneSwitch*>(user);
            self->source_ = 0;
            self->Finish();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PaneSwitch::Finish() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    if (cover_ != nullptr) cover_->WhenPageDrawn(nullptr);
    cover_ = nullptr;
    retiring_.reset();
}

}  // namespace musicbox::gtk
