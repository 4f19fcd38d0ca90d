/*
 * Reads a host's private fields directly for inspection, changing nothing, and converts between a
 * host and its input face.
 */
#include "frame/host_inspector.h"

#include "frame/host.h"

namespace musicbox {

// The downcast is unchecked: the input must be the base part of a real Host.
Host& HostInspector::HostOf(HostInput& input) { return static_cast<Host&>(input); }

HostInput& HostInspector::InputOf(Host& host) { return host; }

bool HostInspector::WindowExists() const { return host_.windowExists_; }

Rect HostInspector::Placement(ControlId control) const { return host_.state(control).rect; }

bool HostInspector::Hovering(ControlId control) const { return host_.state(control).hovering; }

Colour HostInspector::LinkTextColour(ControlId link) const { return host_.TextColour(link); }

bool HostInspector::LinkVisited(ControlId link) const { return host_.state(link).visited; }

}  // namespace musicbox
