#pragma once
// What a tile needs from the window that shows it: the three shared renderers and the
// current profile (for logo files). The main window implements it; tests implement it too.

#include <QString>
#include <memory>

class Renderer;

class iTileHost {
public:
    virtual ~iTileHost() = default;
    virtual std::shared_ptr<Renderer> greenRenderer() const = 0; // colour scheme 5
    virtual std::shared_ptr<Renderer> greyRenderer() const = 0;  // colour scheme 1
    virtual std::shared_ptr<Renderer> redRenderer() const = 0;   // colour scheme 3
    virtual QString currentProfileName() const = 0;
};

// The installed host (not owned); nullptr until one is installed.
void setTileHost(iTileHost* host);
iTileHost* tileHost();
