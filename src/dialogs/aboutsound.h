#pragma once
// The About box's sound. Its player lives in a module of its own (konvel-sound.so beside the
// program, or in the installed library folder), loaded the first time a sound is played: the
// multimedia libraries and their backends are not loaded with the program, whose start they slow.

#include <QUrl>
#include <memory>

class AboutSound {
public:
    virtual ~AboutSound() = default;
    // Stops what plays and plays source; a file that cannot be played stays silent.
    virtual void play(const QUrl& source) = 0;
    virtual void stop() = 0;
    virtual QUrl source() const = 0;
    virtual bool isPlaying() const = 0;
    // Still reading its file (in a thread of the player's own).
    virtual bool isLoading() const = 0;
};

// A player from the module, or null when the module cannot be loaded.
std::unique_ptr<AboutSound> loadAboutSound();

// The module's one entry point, a C function of this name.
using CreateAboutSound = AboutSound* (*)();
inline constexpr const char* kCreateAboutSound = "konvelCreateAboutSound";
