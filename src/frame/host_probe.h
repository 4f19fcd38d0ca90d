// What tests look at in a host beside what the handlers can read: whether the window still
// exists, where each control is, and the hyperlink boxes' state.
#pragma once

#include "frame/form.h"
#include "frame/geometry.h"
#include "frame/ids.h"

namespace musicbox {

class Host;
class HostInput;

class HostProbe {
public:
    explicit HostProbe(const Host& host) : host_(host) {}

    // The input face of a host, for tests that play the backend's part.
    static HostInput& InputOf(Host& host);

    bool WindowExists() const;
    Rect Placement(ControlId control) const;
    bool Hovering(ControlId control) const;
    Colour LinkTextColour(ControlId link) const;
    bool LinkVisited(ControlId link) const;

private:
    const Host& host_;
};

}  // namespace musicbox
