#include "platform/gtk/gtk_backend.h"

#include <webkit2/webkit2.h>

#include <cassert>
#include <cmath>
#include <string>

#include "frame/host.h"
#include "frame/layout.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/http/http_client.h"
#include "tray/tray.h"

namespace musicbox::gtk {
namespace {

GdkPixbuf* PixbufFromBytes(const Bytes& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

extern "C" void musicbox_skin_register_resource();  // compiled from resources/skin

GdkPixbuf* SkinImage(const char* name) {
    static const bool registered = (musicbox_skin_register_resource(), true);
    (void)registered;
    const std::string path = std::string("/musicbox/skin/") + name + ".png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
    assert(pixbuf != nullptr && "the skin images are compiled in");
    return pixbuf;
}

const char* ButtonSetName(ButtonImageSet set) {
    switch (set) {
        case ButtonImageSet::Maximize:
            return "maximize";
        case ButtonImageSet::Close:
            return "close";
        case ButtonImageSet::Minimize:
            return "minimize";
        default:
            return "restore";
    }
}

// The button images, loaded once: [set][normal, hover, pressed].
GdkPixbuf* ButtonImage(ButtonImageSet set, int role) {
    static GdkPixbuf* images[5][3] = {};
    GdkPixbuf*& image = images[static_cast<int>(set)][role];
    if (image == nullptr) {
        static const char* Roles[] = {"normal", "hover", "pressed"};
        image = SkinImage((std::string(ButtonSetName(set)) + "_" + Roles[role]).c_str());
    }
    return image;
}

// A button with a transparent colour takes as its shape its rectangle less every pixel of
// exactly that colour in the image it shows.
cairo_region_t* ShapeWithout(GdkPixbuf* image, Colour transparent, int width, int height) {
    const cairo_rectangle_int_t whole{0, 0, width, height};
    cairo_region_t* shape = cairo_region_create_rectangle(&whole);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    for (int y = 0; y < std::min(height, gdk_pixbuf_get_height(image)); ++y) {
        for (int x = 0; x < std::min(width, gdk_pixbuf_get_width(image)); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if (p[0] == transparent.red && p[1] == transparent.green && p[2] == transparent.blue) {
                const cairo_rectangle_int_t pixel{x, y, 1, 1};
                cairo_region_subtract_rectangle(shape, &pixel);
            }
        }
    }
    return shape;
}

const char* CursorName(CursorKind cursor) {
    switch (cursor) {
        case CursorKind::Hand:
            return "pointer";
        case CursorKind::SizeNorthEastSouthWest:
            return "nesw-resize";
        case CursorKind::SizeNorthWestSouthEast:
            return "nwse-resize";
        case CursorKind::SizeNorthSouth:
            return "ns-resize";
        case CursorKind::SizeWestEast:
            return "ew-resize";
        default:
            return "default";
    }
}

void SetCursor(GdkWindow* window, CursorKind kind) {
    if (window == nullptr || kind == CursorKind::Browser || kind == CursorKind::None) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(kind));
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
}

void SetSourceColour(cairo_t* cr, Colour colour) {
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// The frame's captions are small, as the old desktop's 9-point user-interface font was.
constexpr char UserInterfaceFont[] = "Sans 7.5";

// One line of text in the default user-interface font; centred vertically, and
// horizontally when asked.
void DrawCaption(GtkWidget* widget, cairo_t* cr, const std::string& utf8, Colour colour,
                 bool centred) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, utf8.c_str());
    static PangoFontDescription* font = pango_font_description_from_string(UserInterfaceFont);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    const int x = centred ? (gtk_widget_get_allocated_width(widget) - width) / 2 : 0;
    const int y = (gtk_widget_get_allocated_height(widget) - height) / 2;
    SetSourceColour(cr, colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

GdkWindowEdge ToGdkEdge(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::Left:
            return GDK_WINDOW_EDGE_WEST;
        case ResizeEdge::Right:
            return GDK_WINDOW_EDGE_EAST;
        case ResizeEdge::Top:
            return GDK_WINDOW_EDGE_NORTH;
        case ResizeEdge::TopLeft:
            return GDK_WINDOW_EDGE_NORTH_WEST;
        case ResizeEdge::TopRight:
            return GDK_WINDOW_EDGE_NORTH_EAST;
        case ResizeEdge::Bottom:
            return GDK_WINDOW_EDGE_SOUTH;
        case ResizeEdge::BottomLeft:
            return GDK_WINDOW_EDGE_SOUTH_WEST;
        default:
            return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

constexpr int DragThreshold = 3;  // pixels the pointer moves before a press becomes a drag

}  // namespace

GtkBackend::GtkBackend()
    : trayIcon_(std::make_unique<TrayIcon>([this](int code) { host_->InputTrayAction(code); })) {
    for (int i = 0; i < ControlCount; ++i)
        callbackData_[static_cast<std::size_t>(i)] = {this, static_cast<ControlId>(i)};
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window, layout { background-color: #000000; }", -1,
                                    nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GtkBackend::~GtkBackend() {
    for (Control& c : controls_) {
        if (c.timerSource != 0) g_source_remove(c.timerSource);
    }
    trayIcon_.reset();
    if (trayMenu_ != nullptr) gtk_widget_destroy(trayMenu_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
    if (programIcon_ != nullptr) g_object_unref(programIcon_);
}

// --- Screen and window -------------------------------------------------------------------

ScreenSize GtkBackend::PrimaryScreen() { return PrimaryScreenSize(); }

Rect GtkBackend::WorkArea() { return PrimaryWorkArea(); }

void GtkBackend::CreateWindow(const Rect& placement) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), placement.width, placement.height);
    // The layout raises a smaller window to 200 x 150; telling the window manager lets its
    // interactive sizing stop there too, instead of fighting the layout's writes.
    GdkGeometry minimum{};
    minimum.min_width = MinimumWindowWidth;
    minimum.min_height = MinimumWindowHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_move(GTK_WINDOW(window_), placement.left, placement.top);
    programIcon_ = PixbufFromBytes(TrayIconImage());
    if (programIcon_ != nullptr) gtk_window_set_icon(GTK_WINDOW(window_), programIcon_);

    // A layout clips its children and does not grow with them: the panes reach past the
    // window's right and bottom edges on purpose.
    layout_ = gtk_layout_new(nullptr, nullptr);
    gtk_widget_add_events(
        layout_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    gtk_container_add(GTK_CONTAINER(window_), layout_);
    g_signal_connect(layout_, "realize", G_CALLBACK(OnLayoutRealize), this);
    g_signal_connect(layout_, "button-press-event", G_CALLBACK(OnStripButton), this);
    g_signal_connect(layout_, "button-release-event", G_CALLBACK(OnStripButton), this);
    g_signal_connect(layout_, "motion-notify-event", G_CALLBACK(OnStripMotion), this);
    gtk_widget_show(layout_);

    g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    gtk_widget_realize(window_);
}

void GtkBackend::DestroyWindow() {
    for (Control& c : controls_) {
        if (c.timerSource != 0) g_source_remove(c.timerSource);
        c.timerSource = 0;
        if (c.inputWindow != nullptr) {
            gdk_window_set_user_data(c.inputWindow, nullptr);
            gdk_window_destroy(c.inputWindow);
        }
        c.inputWindow = nullptr;
        c.widget = nullptr;
    }
    if (trayMenu_ != nullptr) gtk_widget_destroy(trayMenu_);
    trayMenu_ = nullptr;
    if (window_ != nullptr) gtk_widget_destroy(window_);
    window_ = nullptr;
    layout_ = nullptr;
}

void GtkBackend::PlaceWindow(const Rect& placement) {
    if (window_ == nullptr) return;
    gtk_window_move(GTK_WINDOW(window_), placement.left, placement.top);
    gtk_window_resize(GTK_WINDOW(window_), std::max(placement.width, 1),
                      std::max(placement.height, 1));
}

void GtkBackend::ShowWindow(bool visible) {
    if (window_ == nullptr) return;
    if (!visible) return gtk_widget_hide(window_);
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
    Restack();
}

void GtkBackend::SetWindowTitle(const Text& title) {
    if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), ToUtf8(title).c_str());
}

void GtkBackend::RestoreWindow() {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_unmaximize(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
}

void GtkBackend::MinimizeWindow() {
    if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
}

// --- Controls ----------------------------------------------------------------------------

void GtkBackend::CreateControl(const FormControl& row, const std::string& address) {
    Control& c = control(row.id);
    c.row = &row;
    c.placement = {row.left, row.top, row.width, row.height};
    c.caption = Text(row.caption);
    gpointer data = &callbackData_[static_cast<std::size_t>(Index(row.id))];

    switch (row.kind) {
        case ControlKind::Timer:
            return;
        case ControlKind::TransparentLabel:
            // Made when the layout is realized; see RealizeStrip.
            if (gtk_widget_get_realized(layout_)) RealizeStrip(row.id);
            return;
        case ControlKind::WebBrowserPane: {
            // The portal's pages start their music themselves, as they did in the old browser.
            WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
                "autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
            WebKitWebView* view = WEBKIT_WEB_VIEW(
                g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies, nullptr));
            g_object_unref(policies);
            WebKitSettings* settings = webkit_web_view_get_settings(view);
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
            // The old browser's five text sizes, smallest to largest, in CSS pixels.
            constexpr guint TextSizes[5] = {12, 14, 16, 20, 24};
            webkit_settings_set_default_font_size(settings, TextSizes[BrowserFontSize]);
            g_signal_connect(
                view, "decide-policy",
                G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType type,
                               gpointer user) -> gboolean {
                    auto* d = static_cast<CallbackData*>(user);
                    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                        d->backend->host_->InputBeforeNavigate(d->id);
                    }
                    return FALSE;  // the engine's own decision goes on
                }),
                data);
            c.widget = GTK_WIDGET(view);
            webkit_web_view_load_uri(view, address.c_str());
            break;
        }
        default: {
            c.widget = gtk_drawing_area_new();
            gtk_widget_add_events(c.widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
            g_signal_connect(c.widget, "draw", G_CALLBACK(OnDraw), data);
            g_signal_connect(c.widget, "button-press-event", G_CALLBACK(OnControlButton), data);
            g_signal_connect(c.widget, "button-release-event", G_CALLBACK(OnControlButton), data);
            g_signal_connect(c.widget, "enter-notify-event", G_CALLBACK(OnControlCrossing), data);
            g_signal_connect(c.widget, "leave-notify-event", G_CALLBACK(OnControlCrossing), data);
            g_signal_connect(c.widget, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer user) {
                                 auto* d = static_cast<CallbackData*>(user);
                                 SetCursor(gtk_widget_get_window(widget),
                                           d->backend->control(d->id).row->cursor);
                             }),
                             data);
            break;
        }
    }
    gtk_widget_set_size_request(c.widget, row.width, row.height);
    gtk_layout_put(GTK_LAYOUT(layout_), c.widget, row.left, row.top);
}

void GtkBackend::RealizeStrip(ControlId id) {
    Control& c = control(id);
    GdkWindowAttr attributes{};
    attributes.x = c.placement.left;
    attributes.y = c.placement.top;
    attributes.width = std::max(c.placement.width, 1);
    attributes.height = std::max(c.placement.height, 1);
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.event_mask =
        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK;
    c.inputWindow = gdk_window_new(gtk_layout_get_bin_window(GTK_LAYOUT(layout_)), &attributes,
                                   GDK_WA_X | GDK_WA_Y);
    gdk_window_set_user_data(c.inputWindow, layout_);  // its events reach the layout's handlers
    SetCursor(c.inputWindow, c.row->cursor);
    if (c.visible) gdk_window_show(c.inputWindow);
}

void GtkBackend::OnLayoutRealize(GtkWidget*, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    for (const FormControl& row : FormControls()) {
        if (row.kind == ControlKind::TransparentLabel &&
            self->control(row.id).inputWindow == nullptr && self->control(row.id).row != nullptr) {
            self->RealizeStrip(row.id);
        }
    }
    self->Restack();
}

void GtkBackend::DestroyControl(ControlId id) {
    Control& c = control(id);
    if (c.widget == nullptr) return;
    // The pane's web process ends with it, and its memory is given back.
    if (WEBKIT_IS_WEB_VIEW(c.widget))
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(c.widget));
    gtk_widget_destroy(c.widget);
    c.widget = nullptr;
}

void GtkBackend::PlaceControl(ControlId id, const Rect& placement) {
    Control& c = control(id);
    c.placement = placement;
    if (c.inputWindow != nullptr) {
        gdk_window_move_resize(c.inputWindow, placement.left, placement.top,
                               std::max(placement.width, 1), std::max(placement.height, 1));
    }
    if (c.widget != nullptr) {
        gtk_widget_set_size_request(c.widget, placement.width, placement.height);
        gtk_layout_move(GTK_LAYOUT(layout_), c.widget, placement.left, placement.top);
    }
}

void GtkBackend::ShowControl(ControlId id, bool visible) {
    Control& c = control(id);
    c.visible = visible;
    if (c.inputWindow != nullptr)
        visible ? gdk_window_show(c.inputWindow) : gdk_window_hide(c.inputWindow);
    if (c.widget != nullptr) gtk_widget_set_visible(c.widget, visible);
    Restack();
}

void GtkBackend::SetControlCaption(ControlId id, const Text& caption) {
    control(id).caption = caption;
    RepaintControl(id);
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

gboolean GtkBackend::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    d->backend->Draw(d->id, cr);
    (void)widget;
    return TRUE;
}

void GtkBackend::Draw(ControlId id, cairo_t* cr) {
    Control& c = control(id);
    const FormControl& row = *c.row;
    const int width = gtk_widget_get_allocated_width(c.widget);
    const int height = gtk_widget_get_allocated_height(c.widget);
    switch (row.kind) {
        case ControlKind::PictureButton: {
            SetSourceColour(cr, Black);
            cairo_paint(cr);
            const int role = c.pressed && c.hovering ? 2 : (c.hovering ? 1 : 0);
            GdkPixbuf* image = ButtonImage(row.images, role);
            gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
            cairo_paint(cr);
            if (row.hasTransparentColour && role != c.shapeRole) {
                cairo_region_t* shape = ShapeWithout(image, row.transparentColour, width, height);
                gdk_window_shape_combine_region(gtk_widget_get_window(c.widget), shape, 0, 0);
                cairo_region_destroy(shape);
                c.shapeRole = role;
            }
            break;
        }
        case ControlKind::PictureBox: {
            static GdkPixbuf* strip = SkinImage("black_strip");
            cairo_scale(cr, width / double(gdk_pixbuf_get_width(strip)),
                        height / double(gdk_pixbuf_get_height(strip)));
            gdk_cairo_set_source_pixbuf(cr, strip, 0, 0);
            cairo_paint(cr);
            break;
        }
        case ControlKind::Label:
            SetSourceColour(cr, row.backgroundColour);
            cairo_paint(cr);
            DrawCaption(c.widget, cr, ToUtf8(c.caption), row.textColour, false);
            break;
        case ControlKind::HyperlinkBox: {
            SetSourceColour(cr, row.backgroundColour);
            cairo_paint(cr);
            const std::string text =
                c.caption.empty() ? host_->VendorUrl(row.path) : ToUtf8(c.caption);
            DrawCaption(c.widget, cr, text, host_->LinkTextColour(id), true);
            break;
        }
        default:
            break;
    }
}

gboolean GtkBackend::OnControlButton(GtkWidget* widget, GdkEventButton* event, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    Control& c = d->backend->control(d->id);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (event->type == GDK_BUTTON_PRESS) {
        c.pressed = true;
        gtk_widget_queue_draw(widget);
        d->backend->host_->InputPress(d->id);
    } else if (event->type == GDK_BUTTON_RELEASE) {
        const bool inside = event->x >= 0 && event->y >= 0 &&
                            event->x < gtk_widget_get_allocated_width(widget) &&
                            event->y < gtk_widget_get_allocated_height(widget);
        c.pressed = false;
        c.hovering = inside;
        gtk_widget_queue_draw(widget);
        if (inside) d->backend->host_->InputClick(d->id);
    }
    return TRUE;
}

gboolean GtkBackend::OnControlCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    Control& c = d->backend->control(d->id);
    // While the button is held the implicit grab reports crossings too: the pressed image
    // shows only with the pointer over the button.
    c.hovering = event->type == GDK_ENTER_NOTIFY;
    gtk_widget_queue_draw(widget);
    if (c.row->kind == ControlKind::HyperlinkBox)
        d->backend->host_->InputPointerInside(d->id, c.hovering);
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
        self->host_->InputDoubleClick(strip);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    self->lastPress_ = Press{strip, event->button, event->x_root, event->y_root, event->time};
    self->host_->InputPress(strip);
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
    if (lastPress_) pendingDrag_ = PendingDrag{*lastPress_, ToGdkEdge(edge)};
}

// --- Window events -----------------------------------------------------------------------

gboolean GtkBackend::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    self->host_->InputWindowGeometry({event->x, event->y, event->width, event->height});
    return FALSE;
}

gboolean GtkBackend::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    const GdkWindowState state = event->new_window_state;
    self->host_->InputWindowState((state & GDK_WINDOW_STATE_ICONIFIED) != 0,
                                  (state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    return FALSE;
}

// A close request from the window manager: the host destroys the window itself.
gboolean GtkBackend::OnDelete(GtkWidget*, GdkEvent*, gpointer user) {
    static_cast<GtkBackend*>(user)->host_->InputCloseRequest();
    return TRUE;
}

// --- Timers and the loop -----------------------------------------------------------------

void GtkBackend::StartTimer(ControlId timer, int periodMilliseconds) {
    StopTimer(timer);
    control(timer).timerSource = g_timeout_add(
        static_cast<guint>(periodMilliseconds),
        +[](gpointer user) -> gboolean {
            auto* d = static_cast<CallbackData*>(user);
            d->backend->host_->InputTimer(d->id);
            return G_SOURCE_CONTINUE;
        },
        &callbackData_[static_cast<std::size_t>(Index(timer))]);
}

void GtkBackend::StopTimer(ControlId timer) {
    Control& c = control(timer);
    if (c.timerSource != 0) g_source_remove(c.timerSource);
    c.timerSource = 0;
}

void GtkBackend::RunLoop() {
    loopRunning_ = true;
    gtk_main();
}

void GtkBackend::QuitLoop() {
    if (loopRunning_) gtk_main_quit();
    loopRunning_ = false;
}

void GtkBackend::QueueWindowDestruction() {
    g_idle_add(
        +[](gpointer user) -> gboolean {
            static_cast<GtkBackend*>(user)->host_->InputQueuedDestruction();
            return G_SOURCE_REMOVE;
        },
        this);
}

// --- Dialog, tray, links, network --------------------------------------------------------

int GtkBackend::ShowYesNoBox(const Text& text, const Text& title) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_YES_NO, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(title).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));  // timers go on meanwhile
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_YES ? AnswerYes : AnswerNo;
}

bool GtkBackend::SetTrayIcon(const Bytes& iconFile, const Text& tip) {
    GdkPixbuf* icon = PixbufFromBytes(iconFile);
    const bool made = trayIcon_->Set(icon, ToUtf8(tip));
    if (icon != nullptr) g_object_unref(icon);
    return made;
}

void GtkBackend::RemoveTrayIcon() { trayIcon_->Remove(); }

bool GtkBackend::TrayHostPresent() { return trayIcon_->HostPresent(); }

void GtkBackend::PopupTrayMenu() {
    if (trayMenu_ == nullptr) {
        trayMenu_ = gtk_menu_new();
        for (const MenuItem& item : TrayMenuItems()) {
            GtkWidget* entry = gtk_menu_item_new_with_label(ToUtf8(item.text).c_str());
            g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer user) {
                                 auto* d = static_cast<CallbackData*>(user);
                                 d->backend->host_->InputMenuChosen(d->id);
                             }),
                             &callbackData_[static_cast<std::size_t>(Index(item.id))]);
            gtk_menu_shell_append(GTK_MENU_SHELL(trayMenu_), entry);
        }
        gtk_widget_show_all(trayMenu_);
        // Owned by the main window, shown or hidden.
        gtk_menu_attach_to_widget(GTK_MENU(trayMenu_), window_, nullptr);
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    const GdkRectangle at{x + 3, y + 3, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(trayMenu_), gdk_screen_get_root_window(screen), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

bool GtkBackend::OpenUri(const std::string& url) {
    return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr) != FALSE;
}

// The default application for HTML documents, given the URL as its one argument.
bool GtkBackend::OpenWithHtmlHandler(const std::string& url) {
    GAppInfo* application = g_app_info_get_default_for_type("text/html", FALSE);
    if (application == nullptr) return false;
    GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
    const gboolean launched = g_app_info_launch_uris(application, &uris, nullptr, nullptr);
    g_object_unref(application);
    return launched != FALSE;
}

// The fetch blocks the thread: what has been asked of the X server so far (the window,
// its title) is sent first rather than waiting for the loop.
Bytes GtkBackend::HttpReadFile(const std::string& url) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    return musicbox::HttpReadFile(url);
}

}  // namespace musicbox::gtk
