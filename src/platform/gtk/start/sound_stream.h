// The program's sound as the desktop's sound server shows it. The engine's web processes
// play through GStreamer's PulseAudio sink, which names each stream after the process that
// plays it (WebKitWebProcess) and gives it no icon; the server's client library reads
// properties from the environment, which the web processes inherit, and its
// PULSE_PROP_OVERRIDE_<key> variables win over the sink's own. The engine offers no way to
// name a stream: media.name (the sink's) and media.role (the engine's: "music" or "video")
// stay theirs, and every web process of a run bears the same name.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace musicbox::gtk {

// The variables that give the program's streams `name` (application.name) and `iconName`
// (application.icon_name), as (variable, value) pairs, leaving out each property that the
// user has set through the client library's variables (PULSE_PROP_<key>,
// PULSE_PROP_OVERRIDE_<key>, or PULSE_PROP or PULSE_PROP_OVERRIDE naming the key).
// `lookup` reads a variable of the environment (nullptr when unset).
std::vector<std::pair<std::string, std::string>> SoundStreamVariables(
    const std::string& name, const std::string& iconName,
    const std::function<const char*(const char*)>& lookup);

// Puts those variables into the environment. Called at start-up, before any web process is
// started and before any other thread runs.
void NameSoundStreams(const std::string& name, const std::string& iconName);

}  // namespace musicbox::gtk
