// The frame's own controls as assistive technology (AT-SPI, a screen reader) sees them.
//
// A drawing area is an anonymous "drawing area" to ATK. Each kind of drawn control that a
// user reads or acts on is drawn by a drawing area of a type of its own, whose accessible
// the table AccessibleKinds describes: picture buttons are push buttons named for what they
// do, hyperlink boxes links named by their caption that lead to their address, labels
// labels whose text is their caption. The strips are input-only X windows and have no
// accessible at all; the picture boxes are left out of the frame's children. Names, texts,
// addresses and visibility are read from the host each time they are asked for.
//
// A default action does what a press of the left button does, through the same calls to
// the host, and only when a press could reach the control. It runs from the loop once the
// caller has had its answer, as GTK's own buttons do theirs: the close button's question
// is a modal dialog, and a screen reader waiting on it would freeze with the program.
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <array>
#include <string>

#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// What a kind of drawn control is to assistive technology. A kind without a row has no
// place in the tree.
struct AccessibleKind {
    ControlKind kind;
    const char* typeName;  // its drawing area's type; its accessible's adds "Accessible"
    AtkRole role;
    const char* action;   // the name of its one action, or none
    bool leadsSomewhere;  // an AtkHyperlinkImpl, whose link gives the address
    bool hasText;         // an AtkText, whose text is its caption
};

constexpr std::array<AccessibleKind, 3> AccessibleKinds = {{
    {ControlKind::PictureButton, "MusicboxPictureButton", ATK_ROLE_PUSH_BUTTON, "click", false,
     false},
    {ControlKind::HyperlinkBox, "MusicboxHyperlinkBox", ATK_ROLE_LINK, "jump", true, false},
    {ControlKind::Label, "MusicboxLabel", ATK_ROLE_LABEL, nullptr, false, true},
}};

const AccessibleKind* AccessibleKindOf(ControlKind kind) {
    for (const AccessibleKind& row : AccessibleKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// A type registered once for the process; GObject keeps its registry by name.
GType RegisterType(GType parent, const char* name, std::size_t classSize, GClassInitFunc classInit,
                   gconstpointer classData, std::size_t instanceSize) {
    const GTypeInfo info{
        static_cast<guint16>(classSize),    nullptr, nullptr, classInit, nullptr, classData,
        static_cast<guint16>(instanceSize), 0,       nullptr, nullptr};
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

void AddInterface(GType type, GType interface, GInterfaceInitFunc init) {
    const GInterfaceInfo info{init, nullptr, nullptr};
    g_type_add_interface_static(type, interface, &info);
}

}  // namespace

struct GtkBackend::Accessibility {
    // A drawn control's widget knows which control it draws.
    struct DrawnArea {
        GtkDrawingArea parent;
        CallbackData* control;
    };
    // The layout knows its backend, to tell the controls in the tree from those left out.
    struct FrameLayout {
        GtkLayout parent;
        GtkBackend* backend;
    };
    struct ControlAccessible {
        GtkWidgetAccessible parent;
        gchar* name;              // the name last handed out: ATK callers do not free it
        AtkHyperlink* hyperlink;  // a hyperlink box's link, made when first asked for
    };
    struct LayoutAccessible {
        GtkContainerAccessible parent;
        GList* children;  // the children as last counted, for the index of one that goes
    };
    struct Hyperlink {
        AtkHyperlink parent;
        AtkObject* box;  // weak: the hyperlink box's accessible
    };

    // --- Types ---------------------------------------------------------------------------

    static GType DrawnAreaType() {
        if (GType type = g_type_from_name("MusicboxDrawnArea")) return type;
        return RegisterType(GTK_TYPE_DRAWING_AREA, "MusicboxDrawnArea", sizeof(GtkDrawingAreaClass),
                            nullptr, nullptr, sizeof(DrawnArea));
    }

    static GType DrawnAreaType(const AccessibleKind& kind) {
        if (GType type = g_type_from_name(kind.typeName)) return type;
        return RegisterType(
            DrawnAreaType(), kind.typeName, sizeof(GtkDrawingAreaClass),
            +[](gpointer widgetClass, gpointer data) {
                const auto& kind = *static_cast<const AccessibleKind*>(data);
                gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(widgetClass),
                                                     ControlAccessibleType(kind));
                gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(widgetClass), kind.role);
            },
            &kind, sizeof(DrawnArea));
    }

    static GType ControlAccessibleType() {
        if (GType type = g_type_from_name("MusicboxControlAccessible")) return type;
        return RegisterType(
            GTK_TYPE_WIDGET_ACCESSIBLE, "MusicboxControlAccessible",
            sizeof(GtkWidgetAccessibleClass),
            +[](gpointer objectClass, gpointer) {
                G_OBJECT_CLASS(objectClass)->finalize = FinalizeControl;
                ATK_OBJECT_CLASS(objectClass)->get_name = Name;
                ATK_OBJECT_CLASS(objectClass)->ref_state_set = States;
            },
            nullptr, sizeof(ControlAccessible));
    }

    static GType ControlAccessibleType(const AccessibleKind& kind) {
        const std::string name = std::string(kind.typeName) + "Accessible";
        if (GType type = g_type_from_name(name.c_str())) return type;
        const GType type =
            RegisterType(ControlAccessibleType(), name.c_str(), sizeof(GtkWidgetAccessibleClass),
                         nullptr, nullptr, sizeof(ControlAccessible));
        if (kind.action != nullptr) AddInterface(type, ATK_TYPE_ACTION, InitAction);
        if (kind.leadsSomewhere) AddInterface(type, ATK_TYPE_HYPERLINK_IMPL, InitHyperlinkImpl);
        if (kind.hasText) AddInterface(type, ATK_TYPE_TEXT, InitText);
        return type;
    }

    static GType FrameLayoutType() {
        if (GType type = g_type_from_name("MusicboxFrameLayout")) return type;
        return RegisterType(
            GTK_TYPE_LAYOUT, "MusicboxFrameLayout", sizeof(GtkLayoutClass),
            +[](gpointer widgetClass, gpointer) {
                gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(widgetClass),
                                                     LayoutAccessibleType());
            },
            nullptr, sizeof(FrameLayout));
    }

    static GType LayoutAccessibleType() {
        if (GType type = g_type_from_name("MusicboxFrameLayoutAccessible")) return type;
        return RegisterType(
            GTK_TYPE_CONTAINER_ACCESSIBLE, "MusicboxFrameLayoutAccessible",
            sizeof(GtkContainerAccessibleClass),
            +[](gpointer objectClass, gpointer) {
                G_OBJECT_CLASS(objectClass)->finalize = FinalizeLayout;
                ATK_OBJECT_CLASS(objectClass)->get_n_children = ChildCount;
                ATK_OBJECT_CLASS(objectClass)->ref_child = Child;
                auto* container = static_cast<GtkContainerAccessibleClass*>(objectClass);
                container->add_gtk = ChildAdded;
                container->remove_gtk = ChildRemoved;
            },
            nullptr, sizeof(LayoutAccessible));
    }

    static GType HyperlinkType() {
        if (GType type = g_type_from_name("MusicboxHyperlink")) return type;
        return RegisterType(
            ATK_TYPE_HYPERLINK, "MusicboxHyperlink", sizeof(AtkHyperlinkClass),
            +[](gpointer linkClass, gpointer) {
                G_OBJECT_CLASS(linkClass)->finalize = FinalizeHyperlink;
                auto* link = static_cast<AtkHyperlinkClass*>(linkClass);
                link->get_uri = Address;
                link->get_object = LinkObject;
                link->get_n_anchors = +[](AtkHyperlink*) -> gint { return 1; };
                link->is_valid = +[](AtkHyperlink* link) -> gboolean {
                    const AtkObject* box = reinterpret_cast<Hyperlink*>(link)->box;
                    return box != nullptr && ControlOf(box) != nullptr;
                };
            },
            nullptr, sizeof(Hyperlink));
    }

    // --- A control's accessible ------------------------------------------------------------

    // The control behind an accessible, or none once its widget has gone.
    static CallbackData* ControlOf(const AtkObject* accessible) {
        GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
        if (widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(widget, DrawnAreaType())) {
            return nullptr;
        }
        return reinterpret_cast<DrawnArea*>(widget)->control;
    }

    static const AccessibleKind* KindOf(const AtkObject* accessible) {
        const CallbackData* d = ControlOf(accessible);
        return d == nullptr ? nullptr : AccessibleKindOf(d->backend->control(d->id).row->kind);
    }

    static const gchar* Name(AtkObject* accessible) {
        const CallbackData* d = ControlOf(accessible);
        if (d == nullptr) return nullptr;
        auto* self = reinterpret_cast<ControlAccessible*>(accessible);
        g_free(self->name);
        self->name = g_strdup(ToUtf8(d->backend->input_->AccessibleName(d->id)).c_str());
        return self->name;
    }

    // Visible is the host's; showing is GTK's reckoning of whether it is on the screen.
    static AtkStateSet* States(AtkObject* accessible) {
        auto* widgetClass = ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE));
        AtkStateSet* states = widgetClass->ref_state_set(accessible);
        const CallbackData* d = ControlOf(accessible);
        if (d != nullptr && !d->backend->input_->Shown(d->id)) {
            atk_state_set_remove_state(states, ATK_STATE_VISIBLE);
            atk_state_set_remove_state(states, ATK_STATE_SHOWING);
        }
        return states;
    }

    static void FinalizeControl(GObject* object) {
        auto* self = reinterpret_cast<ControlAccessible*>(object);
        g_free(self->name);
        if (self->hyperlink != nullptr) g_object_unref(self->hyperlink);
        G_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->finalize(object);
    }

    // --- Its action ------------------------------------------------------------------------

    static void InitAction(gpointer interface, gpointer) {
        auto* action = static_cast<AtkActionIface*>(interface);
        action->get_n_actions = +[](AtkAction*) -> gint { return 1; };
        action->get_name = ActionName;
        action->get_localized_name = ActionName;
        action->do_action = +[](AtkAction* action, gint index) -> gboolean {
            const CallbackData* d = ControlOf(ATK_OBJECT(action));
            return index == 0 && d != nullptr && d->backend->QueueDefaultAction(d->id);
        };
    }

    static const gchar* ActionName(AtkAction* action, gint index) {
        const AccessibleKind* kind = KindOf(ATK_OBJECT(action));
        return index == 0 && kind != nullptr ? kind->action : nullptr;
    }

    // --- Where a hyperlink box leads ---------------------------------------------------------

    static void InitHyperlinkImpl(gpointer interface, gpointer) {
        static_cast<AtkHyperlinkImplIface*>(interface)->get_hyperlink =
            +[](AtkHyperlinkImpl* impl) -> AtkHyperlink* {
            auto* self = reinterpret_cast<ControlAccessible*>(impl);
            if (self->hyperlink == nullptr) {
                auto* link = static_cast<Hyperlink*>(g_object_new(HyperlinkType(), nullptr));
                link->box = ATK_OBJECT(impl);
                g_object_add_weak_pointer(G_OBJECT(impl), reinterpret_cast<gpointer*>(&link->box));
                self->hyperlink = ATK_HYPERLINK(link);
            }
            return ATK_HYPERLINK(g_object_ref(self->hyperlink));
        };
    }

    static gchar* Address(AtkHyperlink* link, gint anchor) {
        const AtkObject* box = reinterpret_cast<Hyperlink*>(link)->box;
        const CallbackData* d = box == nullptr ? nullptr : ControlOf(box);
        if (anchor != 0 || d == nullptr) return nullptr;
        const std::string address = d->backend->input_->LinkAddress(d->id);
        return address.empty() ? nullptr : g_strdup(address.c_str());
    }

    static AtkObject* LinkObject(AtkHyperlink* link, gint anchor) {
        return anchor == 0 ? reinterpret_cast<Hyperlink*>(link)->box : nullptr;
    }

    static void FinalizeHyperlink(GObject* object) {
        auto* self = reinterpret_cast<Hyperlink*>(object);
        if (self->box != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(self->box),
                                         reinterpret_cast<gpointer*>(&self->box));
        }
        G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_HYPERLINK))->finalize(object);
    }

    // --- A label's text --------------------------------------------------------------------

    static void InitText(gpointer interface, gpointer) {
        auto* text = static_cast<AtkTextIface*>(interface);
        text->get_text = +[](AtkText* text, gint start, gint end) -> gchar* {
            const std::string caption = Caption(text);
            const glong count = g_utf8_strlen(caption.c_str(), -1);
            if (end < 0 || end > count) end = static_cast<gint>(count);
            start = std::clamp(start, 0, end);
            return g_utf8_substring(caption.c_str(), start, end);
        };
        text->get_character_count = +[](AtkText* text) -> gint {
            return static_cast<gint>(g_utf8_strlen(Caption(text).c_str(), -1));
        };
        text->get_character_at_offset = +[](AtkText* text, gint offset) -> gunichar {
            const std::string caption = Caption(text);
            if (offset < 0 || offset >= g_utf8_strlen(caption.c_str(), -1)) return 0;
            return g_utf8_get_char(g_utf8_offset_to_pointer(caption.c_str(), offset));
        };
    }

    static std::string Caption(AtkText* text) {
        const CallbackData* d = ControlOf(ATK_OBJECT(text));
        return d == nullptr ? std::string() : ToUtf8(d->backend->input_->DrawnText(d->id));
    }

    // --- The frame's children: the controls in the tree -------------------------------------

    static GtkBackend* BackendOf(const AtkObject* layoutAccessible) {
        GtkWidget* layout = gtk_accessible_get_widget(GTK_ACCESSIBLE(layoutAccessible));
        return layout == nullptr ? nullptr : reinterpret_cast<FrameLayout*>(layout)->backend;
    }

    // Counts the children again; the caller may ask for the index of one before it goes.
    static GList* Recount(AtkObject* layoutAccessible) {
        auto* self = reinterpret_cast<LayoutAccessible*>(layoutAccessible);
        g_list_free(self->children);
        self->children = nullptr;
        const GtkBackend* backend = BackendOf(layoutAccessible);
        if (backend == nullptr) return nullptr;
        GtkWidget* layout = gtk_accessible_get_widget(GTK_ACCESSIBLE(layoutAccessible));
        GList* all = gtk_container_get_children(GTK_CONTAINER(layout));
        for (GList* child = all; child != nullptr; child = child->next) {
            if (backend->InTree(static_cast<GtkWidget*>(child->data))) {
                self->children = g_list_prepend(self->children, child->data);
            }
        }
        g_list_free(all);
        self->children = g_list_reverse(self->children);
        return self->children;
    }

    static gint ChildCount(AtkObject* layoutAccessible) {
        return static_cast<gint>(g_list_length(Recount(layoutAccessible)));
    }

    // A child's index in its parent is counted among these children, not among all widgets.
    static AtkObject* Child(AtkObject* layoutAccessible, gint index) {
        GList* child = g_list_nth(Recount(layoutAccessible), static_cast<guint>(index));
        if (child == nullptr) return nullptr;
        AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(child->data));
        if (accessible->accessible_parent != layoutAccessible) {
            atk_object_set_parent(accessible, layoutAccessible);
        }
        return ATK_OBJECT(g_object_ref(accessible));
    }

    static gint ChildAdded(GtkContainer*, GtkWidget* widget, gpointer layoutAccessible) {
        const gint index = g_list_index(Recount(ATK_OBJECT(layoutAccessible)), widget);
        if (index >= 0) {
            g_signal_emit_by_name(layoutAccessible, "children-changed::add", index,
                                  gtk_widget_get_accessible(widget), nullptr);
        }
        return 1;
    }

    static gint ChildRemoved(GtkContainer*, GtkWidget* widget, gpointer layoutAccessible) {
        auto* self = static_cast<LayoutAccessible*>(layoutAccessible);
        const gint index = g_list_index(self->children, widget);
        Recount(ATK_OBJECT(layoutAccessible));
        if (index >= 0) {
            g_signal_emit_by_name(layoutAccessible, "children-changed::remove", index,
                                  gtk_widget_get_accessible(widget), nullptr);
        }
        return 1;
    }

    static void FinalizeLayout(GObject* object) {
        g_list_free(reinterpret_cast<LayoutAccessible*>(object)->children);
        G_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE))->finalize(object);
    }

    // --- The default action, from the loop -------------------------------------------------

    static gboolean RunDefaultAction(gpointer user) {
        auto* d = static_cast<CallbackData*>(user);
        GtkBackend& self = *d->backend;
        self.control(d->id).actionSource = 0;
        if (!self.PressReaches(d->id)) return G_SOURCE_REMOVE;
        self.input_->InputPress(d->id);
        // Released over it, unless the press took it away.
        if (self.PressReaches(d->id)) self.input_->InputClick(d->id);
        return G_SOURCE_REMOVE;
    }
};

// --- The backend's side --------------------------------------------------------------------

GtkWidget* GtkBackend::NewDrawnArea(ControlId id) {
    const AccessibleKind* kind = AccessibleKindOf(control(id).row->kind);
    const GType type =
        kind != nullptr ? Accessibility::DrawnAreaType(*kind) : Accessibility::DrawnAreaType();
    GtkWidget* widget = GTK_WIDGET(g_object_new(type, nullptr));
    reinterpret_cast<Accessibility::DrawnArea*>(widget)->control = CallbackFor(id);
    return widget;
}

GtkWidget* GtkBackend::NewFrameLayout() {
    GtkWidget* layout = GTK_WIDGET(g_object_new(Accessibility::FrameLayoutType(), nullptr));
    reinterpret_cast<Accessibility::FrameLayout*>(layout)->backend = this;
    return layout;
}

// The web panes are there with what their pages hold; of the drawn controls, the kinds the
// table names.
bool GtkBackend::InTree(GtkWidget* child) const {
    for (const Control& c : controls_) {
        if (c.widget == child) {
            return c.row->kind == ControlKind::WebBrowserPane ||
                   AccessibleKindOf(c.row->kind) != nullptr;
        }
    }
    return true;
}

// A caption write renames a label or hyperlink box; a screen reader that keeps names hears
// of it.
void GtkBackend::AnnounceName(ControlId id) {
    GtkWidget* widget = control(id).widget;
    if (widget == nullptr || AccessibleKindOf(control(id).row->kind) == nullptr) return;
    g_object_notify(G_OBJECT(gtk_widget_get_accessible(widget)), "accessible-name");
}

// A press reaches a control that the host shows on the shown window, while no other window
// (the close question, a menu) holds the pointer.
bool GtkBackend::PressReaches(ControlId id) {
    GtkWidget* widget = control(id).widget;
    if (widget == nullptr || !input_->Shown(id) || !input_->Shown(ControlId::MainWindow)) {
        return false;
    }
    // The window takes no input while the close question is up, and a popup menu holds
    // the pointer while it is open: a press could not reach the control then.
    if (!gtk_widget_is_sensitive(widget)) return false;
    GtkWidget* grab = gtk_grab_get_current();
    return grab == nullptr || widget == grab || gtk_widget_is_ancestor(widget, grab);
}

bool GtkBackend::QueueDefaultAction(ControlId id) {
    if (!PressReaches(id)) return false;
    Control& c = control(id);
    if (c.actionSource == 0) {
        c.actionSource = g_idle_add(Accessibility::RunDefaultAction, CallbackFor(id));
    }
    return true;
}

}  // namespace musicbox::gtk
