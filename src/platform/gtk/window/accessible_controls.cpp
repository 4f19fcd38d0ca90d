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
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// A drawn control's widget knows which control it draws.
struct MusicboxDrawnArea {
    GtkDrawingArea parent;
    GtkBackend* backend;
    ControlId id;
};
// The layout knows its backend, to tell the controls in the tree from those left out.
struct MusicboxFrameLayout {
    GtkLayout parent;
    GtkBackend* backend;
};
struct MusicboxControlAccessible {
    GtkWidgetAccessible parent;
    gchar* name;              // the name last handed out: ATK callers do not free it
    AtkHyperlink* hyperlink;  // a hyperlink box's link, made when first asked for
};
struct MusicboxFrameLayoutAccessible {
    GtkContainerAccessible parent;
    GList* children;  // the children as last counted, for the index of one that goes
};
struct MusicboxHyperlink {
    AtkHyperlink parent;
    AtkObject* box;  // weak: the hyperlink box's accessible
};

// Each kind of drawn control in the tree is drawn by a drawing area of a type of its own,
// with an accessible of a type of its own; neither adds anything to the instances.
using MusicboxPictureButton = MusicboxDrawnArea;
using MusicboxHyperlinkBox = MusicboxDrawnArea;
using MusicboxLabel = MusicboxDrawnArea;
using MusicboxPictureButtonAccessible = MusicboxControlAccessible;
using MusicboxHyperlinkBoxAccessible = MusicboxControlAccessible;
using MusicboxLabelAccessible = MusicboxControlAccessible;

using MusicboxDrawnAreaClass = GtkDrawingAreaClass;
using MusicboxPictureButtonClass = GtkDrawingAreaClass;
using MusicboxHyperlinkBoxClass = GtkDrawingAreaClass;
using MusicboxLabelClass = GtkDrawingAreaClass;
using MusicboxControlAccessibleClass = GtkWidgetAccessibleClass;
using MusicboxPictureButtonAccessibleClass = GtkWidgetAccessibleClass;
using MusicboxHyperlinkBoxAccessibleClass = GtkWidgetAccessibleClass;
using MusicboxLabelAccessibleClass = GtkWidgetAccessibleClass;
using MusicboxFrameLayoutClass = GtkLayoutClass;
using MusicboxFrameLayoutAccessibleClass = GtkContainerAccessibleClass;
using MusicboxHyperlinkClass = AtkHyperlinkClass;

}  // namespace

// The types. The functions that set up what an accessible answers are written in
// GtkBackend::Accessibility below, as its friends, since the answers come from the backend's
// private state; they are declared here, outside the unnamed namespace, for those friend
// declarations to name them.
static void InitAction(gpointer interface, gpointer);
static void InitHyperlinkImpl(gpointer interface, gpointer);
static void InitText(gpointer interface, gpointer);

G_DEFINE_TYPE(MusicboxDrawnArea, musicbox_drawn_area, GTK_TYPE_DRAWING_AREA)
G_DEFINE_TYPE(MusicboxPictureButton, musicbox_picture_button, musicbox_drawn_area_get_type())
G_DEFINE_TYPE(MusicboxHyperlinkBox, musicbox_hyperlink_box, musicbox_drawn_area_get_type())
G_DEFINE_TYPE(MusicboxLabel, musicbox_label, musicbox_drawn_area_get_type())
G_DEFINE_TYPE(MusicboxControlAccessible, musicbox_control_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)
G_DEFINE_TYPE_WITH_CODE(MusicboxPictureButtonAccessible, musicbox_picture_button_accessible,
                        musicbox_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, InitAction))
G_DEFINE_TYPE_WITH_CODE(MusicboxHyperlinkBoxAccessible, musicbox_hyperlink_box_accessible,
                        musicbox_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, InitAction)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_HYPERLINK_IMPL, InitHyperlinkImpl))
G_DEFINE_TYPE_WITH_CODE(MusicboxLabelAccessible, musicbox_label_accessible,
                        musicbox_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, InitText))
G_DEFINE_TYPE(MusicboxFrameLayout, musicbox_frame_layout, GTK_TYPE_LAYOUT)
G_DEFINE_TYPE(MusicboxFrameLayoutAccessible, musicbox_frame_layout_accessible,
              GTK_TYPE_CONTAINER_ACCESSIBLE)
G_DEFINE_TYPE(MusicboxHyperlink, musicbox_hyperlink, ATK_TYPE_HYPERLINK)

// Every field of an instance starts zeroed; the creator fills in the ones it must.
static void musicbox_drawn_area_init(MusicboxDrawnArea*) {}
static void musicbox_picture_button_init(MusicboxPictureButton*) {}
static void musicbox_hyperlink_box_init(MusicboxHyperlinkBox*) {}
static void musicbox_label_init(MusicboxLabel*) {}
static void musicbox_control_accessible_init(MusicboxControlAccessible*) {}
static void musicbox_picture_button_accessible_init(MusicboxPictureButtonAccessible*) {}
static void musicbox_hyperlink_box_accessible_init(MusicboxHyperlinkBoxAccessible*) {}
static void musicbox_label_accessible_init(MusicboxLabelAccessible*) {}
static void musicbox_frame_layout_init(MusicboxFrameLayout*) {}
static void musicbox_frame_layout_accessible_init(MusicboxFrameLayoutAccessible*) {}
static void musicbox_hyperlink_init(MusicboxHyperlink*) {}

namespace {

// What a kind of drawn control is to assistive technology. A kind without a row has no
// place in the tree.
struct AccessibleKind {
    ControlKind kind;
    GType (*type)();            // its drawing area's type
    GType (*accessibleType)();  // its accessible's, with the interfaces that the kind answers
    AtkRole role;
    const char* action;  // the name of its one action, or none
};

constexpr std::array<AccessibleKind, 3> AccessibleKinds = {{
    {ControlKind::PictureButton, musicbox_picture_button_get_type,
     musicbox_picture_button_accessible_get_type, ATK_ROLE_PUSH_BUTTON, "click"},
    {ControlKind::HyperlinkBox, musicbox_hyperlink_box_get_type,
     musicbox_hyperlink_box_accessible_get_type, ATK_ROLE_LINK, "jump"},
    {ControlKind::Label, musicbox_label_get_type, musicbox_label_accessible_get_type,
     ATK_ROLE_LABEL, nullptr},
}};

const AccessibleKind* AccessibleKindOf(ControlKind kind) {
    for (const AccessibleKind& row : AccessibleKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

void Describe(GtkDrawingAreaClass* areaClass, ControlKind kind) {
    const AccessibleKind& row = *AccessibleKindOf(kind);
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(areaClass), row.accessibleType());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(areaClass), row.role);
}

}  // namespace

static void musicbox_drawn_area_class_init(MusicboxDrawnAreaClass*) {}
static void musicbox_picture_button_class_init(MusicboxPictureButtonClass* areaClass) {
    Describe(areaClass, ControlKind::PictureButton);
}
static void musicbox_hyperlink_box_class_init(MusicboxHyperlinkBoxClass* areaClass) {
    Describe(areaClass, ControlKind::HyperlinkBox);
}
static void musicbox_label_class_init(MusicboxLabelClass* areaClass) {
    Describe(areaClass, ControlKind::Label);
}
// A kind's accessible answers as every control's does, and through its interfaces.
static void musicbox_picture_button_accessible_class_init(MusicboxPictureButtonAccessibleClass*) {}
static void musicbox_hyperlink_box_accessible_class_init(MusicboxHyperlinkBoxAccessibleClass*) {}
static void musicbox_label_accessible_class_init(MusicboxLabelAccessibleClass*) {}
static void musicbox_frame_layout_class_init(MusicboxFrameLayoutClass* layoutClass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(layoutClass),
                                         musicbox_frame_layout_accessible_get_type());
}

struct GtkBackend::Accessibility {
    // --- The set-up of the types that answer from the backend ------------------------------

    friend void musicbox_control_accessible_class_init(MusicboxControlAccessibleClass* c) {
        G_OBJECT_CLASS(c)->finalize = FinalizeControl;
        ATK_OBJECT_CLASS(c)->get_name = Name;
        ATK_OBJECT_CLASS(c)->ref_state_set = States;
    }

    friend void musicbox_frame_layout_accessible_class_init(MusicboxFrameLayoutAccessibleClass* c) {
        G_OBJECT_CLASS(c)->finalize = FinalizeLayout;
        ATK_OBJECT_CLASS(c)->get_n_children = ChildCount;
        ATK_OBJECT_CLASS(c)->ref_child = Child;
        c->add_gtk = ChildAdded;
        c->remove_gtk = ChildRemoved;
    }

    friend void musicbox_hyperlink_class_init(MusicboxHyperlinkClass* link) {
        G_OBJECT_CLASS(link)->finalize = FinalizeHyperlink;
        link->get_uri = Address;
        link->get_object = LinkObject;
        link->get_n_anchors = +[](AtkHyperlink*) -> gint { return 1; };
        link->is_valid = +[](AtkHyperlink* link) -> gboolean {
            const AtkObject* box = reinterpret_cast<MusicboxHyperlink*>(link)->box;
            return box != nullptr && ControlOf(box) != nullptr;
        };
    }

    // --- A control's accessible ------------------------------------------------------------

    // The control behind an accessible, or none once its widget has gone.
    static const MusicboxDrawnArea* ControlOf(const AtkObject* accessible) {
        GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
        if (widget == nullptr ||
            !G_TYPE_CHECK_INSTANCE_TYPE(widget, musicbox_drawn_area_get_type())) {
            return nullptr;
        }
        return reinterpret_cast<const MusicboxDrawnArea*>(widget);
    }

    static const AccessibleKind* KindOf(const AtkObject* accessible) {
        const MusicboxDrawnArea* d = ControlOf(accessible);
        return d == nullptr ? nullptr : AccessibleKindOf(d->backend->control(d->id).row->kind);
    }

    static const gchar* Name(AtkObject* accessible) {
        const MusicboxDrawnArea* d = ControlOf(accessible);
        if (d == nullptr) return nullptr;
        auto* self = reinterpret_cast<MusicboxControlAccessible*>(accessible);
        g_free(self->name);
        self->name = g_strdup(ToUtf8(d->backend->input_->AccessibleName(d->id)).c_str());
        return self->name;
    }

    // Visible is the host's; showing is GTK's reckoning of whether it is on the screen.
    static AtkStateSet* States(AtkObject* accessible) {
        AtkStateSet* states =
            ATK_OBJECT_CLASS(musicbox_control_accessible_parent_class)->ref_state_set(accessible);
        const MusicboxDrawnArea* d = ControlOf(accessible);
        if (d != nullptr && !d->backend->input_->Shown(d->id)) {
            atk_state_set_remove_state(states, ATK_STATE_VISIBLE);
            atk_state_set_remove_state(states, ATK_STATE_SHOWING);
        }
        return states;
    }

    static void FinalizeControl(GObject* object) {
        auto* self = reinterpret_cast<MusicboxControlAccessible*>(object);
        g_free(self->name);
        if (self->hyperlink != nullptr) g_object_unref(self->hyperlink);
        G_OBJECT_CLASS(musicbox_control_accessible_parent_class)->finalize(object);
    }

    // --- Its action ------------------------------------------------------------------------

    friend void InitAction(gpointer interface, gpointer) {
        auto* action = static_cast<AtkActionIface*>(interface);
        action->get_n_actions = +[](AtkAction*) -> gint { return 1; };
        action->get_name = ActionName;
        action->get_localized_name = ActionName;
        action->do_action = DoAction;
    }

    static gboolean DoAction(AtkAction* action, gint index) {
        const MusicboxDrawnArea* d = ControlOf(ATK_OBJECT(action));
        return index == 0 && d != nullptr && d->backend->QueueDefaultAction(d->id);
    }

    static const gchar* ActionName(AtkAction* action, gint index) {
        const AccessibleKind* kind = KindOf(ATK_OBJECT(action));
        return index == 0 && kind != nullptr ? kind->action : nullptr;
    }

    // --- Where a hyperlink box leads ---------------------------------------------------------

    friend void InitHyperlinkImpl(gpointer interface, gpointer) {
        static_cast<AtkHyperlinkImplIface*>(interface)->get_hyperlink =
            +[](AtkHyperlinkImpl* impl) -> AtkHyperlink* {
            auto* self = reinterpret_cast<MusicboxControlAccessible*>(impl);
            if (self->hyperlink == nullptr) {
                auto* link = static_cast<MusicboxHyperlink*>(
                    g_object_new(musicbox_hyperlink_get_type(), nullptr));
                link->box = ATK_OBJECT(impl);
                g_object_add_weak_pointer(G_OBJECT(impl), reinterpret_cast<gpointer*>(&link->box));
                self->hyperlink = ATK_HYPERLINK(link);
            }
            return ATK_HYPERLINK(g_object_ref(self->hyperlink));
        };
    }

    static gchar* Address(AtkHyperlink* link, gint anchor) {
        const AtkObject* box = reinterpret_cast<MusicboxHyperlink*>(link)->box;
        const MusicboxDrawnArea* d = box == nullptr ? nullptr : ControlOf(box);
        if (anchor != 0 || d == nullptr) return nullptr;
        const std::string address = d->backend->input_->LinkAddress(d->id);
        return address.empty() ? nullptr : g_strdup(address.c_str());
    }

    static AtkObject* LinkObject(AtkHyperlink* link, gint anchor) {
        return anchor == 0 ? reinterpret_cast<MusicboxHyperlink*>(link)->box : nullptr;
    }

    static void FinalizeHyperlink(GObject* object) {
        auto* self = reinterpret_cast<MusicboxHyperlink*>(object);
        if (self->box != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(self->box),
                                         reinterpret_cast<gpointer*>(&self->box));
        }
        G_OBJECT_CLASS(musicbox_hyperlink_parent_class)->finalize(object);
    }

    // --- A label's text --------------------------------------------------------------------

    friend void InitText(gpointer interface, gpointer) {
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
        const MusicboxDrawnArea* d = ControlOf(ATK_OBJECT(text));
        return d == nullptr ? std::string() : ToUtf8(d->backend->input_->DrawnText(d->id));
    }

    // --- The frame's children: the controls in the tree -------------------------------------

    static GtkBackend* BackendOf(const AtkObject* layoutAccessible) {
        GtkWidget* layout = gtk_accessible_get_widget(GTK_ACCESSIBLE(layoutAccessible));
        return layout == nullptr ? nullptr
                                 : reinterpret_cast<MusicboxFrameLayout*>(layout)->backend;
    }

    // Counts the children again; the caller may ask for the index of one before it goes.
    static GList* Recount(AtkObject* layoutAccessible) {
        auto* self = reinterpret_cast<MusicboxFrameLayoutAccessible*>(layoutAccessible);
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
        auto* self = static_cast<MusicboxFrameLayoutAccessible*>(layoutAccessible);
        const gint index = g_list_index(self->children, widget);
        Recount(ATK_OBJECT(layoutAccessible));
        if (index >= 0) {
            g_signal_emit_by_name(layoutAccessible, "children-changed::remove", index,
                                  gtk_widget_get_accessible(widget), nullptr);
        }
        return 1;
    }

    static void FinalizeLayout(GObject* object) {
        g_list_free(reinterpret_cast<MusicboxFrameLayoutAccessible*>(object)->children);
        G_OBJECT_CLASS(musicbox_frame_layout_accessible_parent_class)->finalize(object);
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
    const GType type = kind != nullptr ? kind->type() : musicbox_drawn_area_get_type();
    auto* area = static_cast<MusicboxDrawnArea*>(g_object_new(type, nullptr));
    area->backend = this;
    area->id = id;
    return GTK_WIDGET(area);
}

GtkWidget* GtkBackend::NewFrameLayout() {
    auto* layout =
        static_cast<MusicboxFrameLayout*>(g_object_new(musicbox_frame_layout_get_type(), nullptr));
    layout->backend = this;
    return GTK_WIDGET(layout);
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
