// What a control shows, as the backends read it when they draw it or tell assistive
// technology about it: its text, its accessible name, its link's address, its colour.
#include "frame/host.h"

namespace musicbox {

Text Host::DrawnText(ControlId control) const {
    const ControlState& s = state(control);
    if (s.caption.empty() && KindOf(control) == ControlKind::HyperlinkBox)
        return Text(VendorUrl(FormRow(control).path));
    return s.caption;
}

Text Host::AccessibleName(ControlId control) const {
    switch (KindOf(control)) {
        case ControlKind::PictureButton:
            return Text(FormRow(control).accessibleName);
        case ControlKind::Label:
        case ControlKind::HyperlinkBox:
            return DrawnText(control);
        default:
            return Text();
    }
}

std::string Host::LinkAddress(ControlId control) const {
    if (KindOf(control) != ControlKind::HyperlinkBox) return std::string();
    const std::string_view path = FormRow(control).path;
    return path.empty() ? std::string() : VendorUrl(path);
}

Colour Host::TextColour(ControlId control) const {
    const FormControl& row = FormRow(control);
    if (row.kind != ControlKind::HyperlinkBox) return row.textColour;
    const ControlState& s = state(control);
    if (s.hovering) return row.hoverColour;
    return s.visited ? row.visitedColour : row.textColour;
}

}  // namespace musicbox
