#pragma once
// A window stand-in for tiles: hands out the three shared renderers and a profile name, and is
// the installed tile host for as long as it lives.

#include <QString>
#include <memory>
#include <utility>

#include "outside/widgets/renderer.h"
#include "tile/tilehost.h"

class TestTileHost : public iTileHost {
public:
    explicit TestTileHost(QString profileName)
        : profile(std::move(profileName)) {
        RendererFactory factory;
        green = factory.NewRenderer();
        green->setColourScheme(5);
        grey = factory.NewRenderer();
        grey->setColourScheme(1);
        red = factory.NewRenderer();
        red->setColourScheme(3);
        setTileHost(this);
    }
    ~TestTileHost() override { setTileHost(nullptr); }
    TestTileHost(const TestTileHost&) = delete;
    TestTileHost& operator=(const TestTileHost&) = delete;

    std::shared_ptr<Renderer> greenRenderer() const override { return green; }
    std::shared_ptr<Renderer> greyRenderer() const override { return grey; }
    std::shared_ptr<Renderer> redRenderer() const override { return red; }
    QString currentProfileName() const override { return profile; }

    std::shared_ptr<Renderer> green, grey, red;
    QString profile;
};
