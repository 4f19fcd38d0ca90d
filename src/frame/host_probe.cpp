/*
 * Gives tests a host's input face and const reads of its private state; the probe keeps a
 * reference, so the host must outlive it.
 */
#include "frame/host_probe.h"

#include "frame/host.h"

namespace musicbox {

// Converting to the private base compiles here because Host names HostProbe a friend.
HostInput& HostProbe::InputOf(Host& host) { return host; }

bool HostProbe::WindowExists() const { return host_.windowExists_; }

Rect HostProbe::Placement(ControlId control) const { return host_.state(control).rect; }

bool HostProbe::Hovering(ControlId control) const { return host_.state(control).hovering; }

Colour HostProbe::LinkTextColour(ControlId link) const { return host_.TextColour(link); }

bool HostProbe::LinkVisited(ControlId link) const { return host_.state(link).visited; }

}  // namespace musicbox
