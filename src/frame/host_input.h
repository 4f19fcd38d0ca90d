// What a backend reports up to the host, and what it reads back from the host to draw.
//
// A backend holds only this face of the host: it cannot call the handlers' operations, and
// the handlers, which hold a Host, cannot call these.
#pragma once

#include <string>

#include "frame/form.h"
#include "frame/geometry.h"
#include "frame/ids.h"
#include "text/text.h"

namespace musicbox {

class HostInput {
public:
    // --- Native events ---------------------------------------------------------------
    // The window's place and size as the window manager reports them.
    virtual void InputWindowGeometry(const Rect& placement) = 0;
    virtual void InputWindowState(bool minimized, bool maximized) = 0;
    virtual void InputPress(ControlId control) = 0;  // left button down
    virtual void InputDoubleClick(ControlId control) = 0;
    virtual void InputClick(ControlId control) = 0;  // left button released over a button
    virtual void InputPointerInside(ControlId control, bool inside) = 0;
    virtual void InputTimer(ControlId timer) = 0;
    virtual void InputBeforeNavigate(ControlId pane) = 0;
    virtual void InputTrayAction(int code) = 0;  // TrayClick, TrayDoubleClick, TrayRightClick
    // Something that shows the tray icon came or went (a panel, the session bus, a tray).
    virtual void InputTrayHostChanged() = 0;
    virtual void InputMenuChosen(ControlId item) = 0;
    virtual void InputCloseRequest() = 0;  // from the window manager
    // The desktop asks for the program's window: the program was started again. The window
    // comes back as a click on the tray icon brings it.
    virtual void InputActivate() = 0;
    virtual void InputQueuedDestruction() = 0;

    // --- What a control shows ----------------------------------------------------------
    virtual Rect Placement(ControlId control) const = 0;
    virtual bool Shown(ControlId control) const = 0;  // its Visible
    // Whether the pointer is over a picture button or a hyperlink box.
    virtual bool Hovering(ControlId control) const = 0;
    // The text a label or hyperlink box draws: its caption, or a hyperlink box's URL when
    // the caption is empty.
    virtual Text DrawnText(ControlId control) const = 0;
    // The colour it is drawn in: a hyperlink box's hover, visited or normal colour, else
    // the form's text colour.
    virtual Colour TextColour(ControlId control) const = 0;
    // What assistive technology calls a control: a picture button by what it does, a label
    // or hyperlink box by the text it draws; empty for every other kind.
    virtual Text AccessibleName(ControlId control) const = 0;
    // The address a hyperlink box opens; empty when it has none, and for every other kind.
    virtual std::string LinkAddress(ControlId control) const = 0;

protected:
    ~HostInput() = default;
};

}  // namespace musicbox
