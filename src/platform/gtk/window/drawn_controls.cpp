// The form's controls on the window: drawn controls, web panes and the strips, their
// stacking, drawing and input, and the window manager's drags started from a strip.
//
// Transparent labels are input-only X windows of our own, stacked above the web panes, so
// a press near an edge reaches the strip while the page stays visible below it.
#include <cmath>
#include <iterator>

#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// The pointer's shape over a control, by CursorKind; none where the control keeps its own
// (the web pane's) or has no place on screen.
constexpr const char* CursorNames[] = {
    /* Arrow */ "default",
    /* Hand */ "pointer",
    /* SizeNorthEastSouthWest */ "nesw-resize",
    /* SizeNorthWestSouthEast */ "nwse-resize",
    /* SizeNorthSouth */ "ns-resize",
    /* SizeWestEast */ "ew-resize",
    /* Browser */ nullptr,
    /* None */ nullptr,
};
static_assert(std::size(CursorNames) == CursorKindCount, "a row for every cursor");

// The window manager's edges, by ResizeEdge (1 to 8).
constexpr GdkWindowEdge Edges[] = {
    GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_NORTH,
    GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH,
    GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST,
};
static_assert(std::size(Edges) == static_cast<int>(ResizeEdge::BottomRight), "every edge");

constexpr int DragThreshold = 3;  // pixels the pointer moves before a press becomes a drag

void SetCursor(GdkWindow* window, CursorKind kind) {
    const char* name = CursorNames[static_cast<std::size_t>(kind)];
    if (window == nullptr || name == nullptr) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
}

}  // namespace

// --- Creation and destruction ------------------------------------------------------------

void GtkBackend::CreateControl(const FormControl& row, const std::string& address) {
    Control& c = control(row.id);
    c.row = &row;
    switch (row.kind) {
        case ControlKind::Timer:
            return;
        case ControlKind::TransparentLabel:
            // Made when the layout is realized; see RealizeStrip.
            if (gtk_widget_get_realized(layout_)) RealizeStrip(row.id);
            return;
        case ControlKind::WebBrowserPane:
            return CreateWebPane(row, address);
        default:
            c.widget = CreateDrawnControl(row.id);
            break;
    }
    gtk_widget_set_size_request(c.widget, row.width, row.height);
    gtk_layout_put(GTK_LAYOUT(layout_), c.widget, row.left, row.top);
}

GtkWidget* GtkBackend::CreateDrawnControl(ControlId id) {
    GtkWidget* widget = NewDrawnArea(id);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gpointer data = CallbackFor(id);
    g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), data);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnControlButton), data);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnControlButton), data);
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnControlCrossing), data);
    g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnControlCrossing), data);
    g_signal_connect(widget, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer user) {
                         auto* d = static_cast<CallbackData*>(user);
                         SetCursor(gtk_widget_get_window(widget),
                                   d->backend->control(d->id).row->cursor);
                     }),
                     data);
    return widget;
}

void GtkBackend::RealizeStrip(ControlId id) {
    Control& c = control(id);
    const Rect placement = input_->Placement(id);
    GdkWindowAttr attributes{};
    attributes.x = placement.left;
    attributes.y = placement.top;
    attributes.width = std::max(placement.width, 1);
    attributes.height = std::max(placement.height, 1);
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.event_mask =
        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK;
    c.inputWindow = gdk_window_new(gtk_layout_get_bin_window(GTK_LAYOUT(layout_)), &attributes,
                                   GDK_WA_X | GDK_WA_Y);
    gdk_window_set_user_data(c.inputWindow, layout_);  // its events reach the layout's handlers
    SetCursor(c.inputWindow, c.row->cursor);
    if (input_->Shown(id)) gdk_window_show(c.inputWindow);
}

void GtkBackend::OnLayoutRealize(GtkWidget*, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    for (const FormControl& row : FormControls()) {
        const Control& c = self->control(row.id);
        if (row.kind == ControlKind::TransparentLabel && c.inputWindow == nullptr &&
            c.row != nullptr) {
            self->RealizeStrip(row.id);
        }
    }
    self->Restack();
}

void GtkBackend::DestroyControl(ControlId id) {
    Control& c = control(id);
    if (c.pane != nullptr) return RetireWebPane(c);
    ReleaseControl(c);
}

// Takes a control's native parts down, its signals first, so that none of our handlers
// runs while they go.
void GtkBackend::ReleaseControl(Control& c) {
    if (c.timerSource != 0) g_source_remove(c.timerSource);
    c.timerSource = 0;
    if (c.actionSource != 0) g_source_remove(c.actionSource);
    c.actionSource = 0;
    if (c.inputWindow != nullptr) {
        gdk_window_set_user_data(c.inputWindow, nullptr);
        gdk_window_destroy(c.inputWindow);
    }
    c.inputWindow = nullptr;
    if (c.pane != nullptr) {
        Unstage(c);
        c.pane.reset();  // its page's web process, then the view
    } else if (c.widget != nullptr) {
        g_signal_handlers_disconnect_by_data(c.widget, CallbackFor(c.row->id));
        gtk_widget_destroy(c.widget);
    }
    c.widget = nullptr;
    c.pressed = false;
    c.shapeImage = nullptr;
}

// --- Place, visibility, stacking ---------------------------------------------------------

void GtkBackend::PlaceControl(ControlId id, const Rect& placement) {
    Control& c = control(id);
    if (c.inputWindow != nullptr) {
        gdk_window_move_resize(c.inputWindow, placement.left, placement.top,
                               std::max(placement.width, 1), std::max(placement.height, 1));
    }
    if (c.widget != nullptr && !KeepsPlace(id)) {
        gtk_widget_set_size_request(c.widget, placement.width, placement.height);
        if (c.stage == nullptr)
            gtk_layout_move(GTK_LAYOUT(layout_), c.widget, placement.left, placement.top);
    }
}

void GtkBackend::ShowControl(ControlId id, bool visible) {
    Control& c = control(id);
    if (c.inputWindow != nullptr)
        visible ? gdk_window_show(c.inputWindow) : gdk_window_hide(c.inputWindow);
    // A pane on its stage comes onto the window when the window shows (PresentWindow).
    if (visible && c.stage != nullptr && gtk_widget_get_visible(window_)) ShowOnWindow(id);
    if (c.widget != nullptr) gtk_widget_set_visible(c.widget, visible);
    Restack();
}

void GtkBackend::SetControlCaption(ControlId id, const Text&) {
    RepaintControl(id);
    AnnounceName(id);
}

void GtkBackend::RepaintControl(ControlId id) {
    if (control(id).widget != nullptr) gtk_widget_queue_draw(control(id).widget);
}

GdkWindow* GtkBackend::TopWindowOf(ControlId id) {
    Control& c = control(id);
    if (c.inputWindow != nullptr) return c.inputWindow;
    if (c.widget != nullptr && gtk_widget_get_realized(c.widget) &&
        gtk_widget_get_has_window(c.widget)) {
        return gtk_widget_get_window(c.widget);
    }
    return nullptr;
}

// Showing a native window raises it; the form's stacking order is put back after each
// change, bottom row first, so that every strip stays above the web panes.
void GtkBackend::Restack() {
    if (layout_ == nullptr || !gtk_widget_get_realized(layout_)) return;
    const auto rows = FormControls();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (GdkWindow* window = TopWindowOf(row->id)) gdk_window_raise(window);
    }
}

// --- Drawing and input of the drawn controls ---------------------------------------------

gboolean GtkBackend::OnDraw(GtkWidget*, cairo_t* cr, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    d->backend->Draw(d->id, cr);
    return TRUE;
}

void GtkBackend::Draw(ControlId id, cairo_t* cr) {
    Control& c = control(id);
    const FormControl& row = *c.row;
    const DrawnState state{input_->Hovering(id), c.pressed,
                           row.kind == ControlKind::Label || row.kind == ControlKind::HyperlinkBox
                               ? ToUtf8(input_->DrawnText(id))
                               : std::string(),
                           input_->TextColour(id)};
    GdkPixbuf* image = skin_.Draw(row, state, c.widget, cr);
    if (row.kind != ControlKind::PictureButton || !row.hasTransparentColour) return;
    if (image == c.shapeImage) return;
    cairo_region_t* shape =
        ShapeWithout(image, row.transparentColour, gtk_widget_get_allocated_width(c.widget),
                     gtk_widget_get_allocated_height(c.widget));
    gdk_window_shape_combine_region(gtk_widget_get_window(c.widget), shape, 0, 0);
    cairo_region_destroy(shape);
    c.shapeImage = image;
}

gboolean GtkBackend::OnControlButton(GtkWidget* widget, GdkEventButton* event, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    Control& c = d->backend->control(d->id);
    HostInput& input = *d->backend->input_;
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (event->type == GDK_BUTTON_PRESS) {
        c.pressed = true;
        gtk_widget_queue_draw(widget);
        input.InputPress(d->id);
    } else if (event->type == GDK_BUTTON_RELEASE) {
        const bool inside = event->x >= 0 && event->y >= 0 &&
                            event->x < gtk_widget_get_allocated_width(widget) &&
                            event->y < gtk_widget_get_allocated_height(widget);
        c.pressed = false;
        gtk_widget_queue_draw(widget);
        input.InputPointerInside(d->id, inside);
        if (inside) input.InputClick(d->id);
    }
    return TRUE;
}

// While the button is held the implicit grab reports crossings too: the pressed image
// shows only with the pointer over the button.
gboolean GtkBackend::OnControlCrossing(GtkWidget*, GdkEventCrossing* event, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    d->backend->input_->InputPointerInside(d->id, event->type == GDK_ENTER_NOTIFY);
    return FALSE;
}

// --- Strips: presses, double-clicks and the window manager's drags -----------------------

ControlId GtkBackend::StripAt(GdkWindow* window) const {
    for (const FormControl& row : FormControls()) {
        if (controls_[static_cast<std::size_t>(Index(row.id))].inputWindow == window) return row.id;
    }
    return ControlId::MainWindow;
}

gboolean GtkBackend::OnStripButton(GtkWidget*, GdkEventButton* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    const ControlId strip = self->StripAt(event->window);
    if (strip == ControlId::MainWindow || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (event->type == GDK_BUTTON_RELEASE) {
        self->pendingDrag_.reset();
        return TRUE;
    }
    if (event->type == GDK_2BUTTON_PRESS) {
        self->pendingDrag_.reset();
        self->input_->InputDoubleClick(strip);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    self->lastPress_ = Press{strip, event->button, event->x_root, event->y_root, event->time};
    self->input_->InputPress(strip);
    return TRUE;
}

// The window manager's move or sizing starts only once the pointer really moves with the
// button held, so that a double-click on a title strip still arrives as one.
gboolean GtkBackend::OnStripMotion(GtkWidget*, GdkEventMotion* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    if (!self->pendingDrag_ || (event->state & GDK_BUTTON1_MASK) == 0) return FALSE;
    const Press press = self->pendingDrag_->press;
    if (std::abs(event->x_root - press.rootX) < DragThreshold &&
        std::abs(event->y_root - press.rootY) < DragThreshold) {
        return TRUE;
    }
    const std::optional<GdkWindowEdge> edge = self->pendingDrag_->edge;
    self->pendingDrag_.reset();
    GtkWindow* window = GTK_WINDOW(self->window_);
    const auto x = static_cast<gint>(press.rootX), y = static_cast<gint>(press.rootY);
    if (edge) {
        gtk_window_begin_resize_drag(window, *edge, static_cast<gint>(press.button), x, y,
                                     event->time);
    } else {
        gtk_window_begin_move_drag(window, static_cast<gint>(press.button), x, y, event->time);
    }
    return TRUE;
}

void GtkBackend::BeginInteractiveMove() {
    if (lastPress_) pendingDrag_ = PendingDrag{*lastPress_, std::nullopt};
}

void GtkBackend::BeginInteractiveResize(ResizeEdge edge) {
    if (lastPress_)
        pendingDrag_ = PendingDrag{*lastPress_, Edges[static_cast<std::size_t>(edge) - 1]};
}

}  // namespace musicbox::gtk
