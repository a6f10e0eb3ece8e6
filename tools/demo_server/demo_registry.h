#pragma once

#include <functional>
#include <vector>

class FakeServer;

// Each demo_*.cpp registers the routes it serves with a static DemoRoutes.
struct DemoRoutes {
    using Installer = std::function<void(FakeServer &)>;
    explicit DemoRoutes(Installer installer) { all().push_back(std::move(installer)); }
    static std::vector<Installer> &all()
    {
        static std::vector<Installer> list;
        return list;
    }
};
