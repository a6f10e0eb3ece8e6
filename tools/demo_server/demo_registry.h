#pragma once

#include <algorithm>
#include <functional>
#include <vector>

class FakeServer;

// Each demo_*.cpp registers the routes it serves with a static DemoRoutes.
// Routes are installed by ascending order number; a later route for the same
// method and path replaces an earlier one, so a demo that refines another's
// answers takes a higher number. Equal numbers keep no particular order.
struct DemoRoutes {
    using Installer = std::function<void(FakeServer &)>;
    enum Order : int {
        Session = 0, // the basic session: regions, sign-in, sections, ping
        Areas = 10,  // the screens' own demos, refining the session's answers
    };

    DemoRoutes(int order, Installer installer) { all().push_back({order, std::move(installer)}); }

    static void installAll(FakeServer &server)
    {
        auto list = all();
        std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.order < b.order; });
        for (const Entry &e : list)
            e.install(server);
    }

private:
    struct Entry {
        int order;
        Installer install;
    };
    static std::vector<Entry> &all()
    {
        static std::vector<Entry> list;
        return list;
    }
};
