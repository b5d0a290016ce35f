// pardova-vcard: the card on the simulated encoder, put into a slot of the virtual PC/SC reader.
//
//   pardova-vcard --store DIR --port P [--host 127.0.0.1] --slot mifare|contact
//
// Connects to the virtual reader (vpcd) on HOST:P while a card the slot takes lies on the
// attached encoder of the store DIR, and plays that card there: a MIFARE 1K card in a contactless
// slot, an SLE4442 or 24C64 card in a contact slot. Prints one line whenever a card goes in or out
// of the reader. Ends cleanly on SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "VirtualCard.h"

using namespace pardova::sim;

namespace {

int usage(const char *problem) {
    if (problem) std::fprintf(stderr, "pardova-vcard: %s\n", problem);
    std::fprintf(stderr, "usage: pardova-vcard --store DIR --port P [--host 127.0.0.1] --slot mifare|contact\n");
    return 2;
}

bool parsePort(const std::string &text, int &port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(text.c_str());
    return port > 0 && port <= 65535;
}

}  // namespace

int main(int argc, char **argv) {
    std::string store, host = "127.0.0.1", slotName;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            usage(nullptr);
            return 0;
        }
        if (a != "--store" && a != "--port" && a != "--host" && a != "--slot")
            return usage(("unknown argument: " + a).c_str());
        if (!hasValue) return usage((a + " needs a value").c_str());
        const std::string v = argv[++i];
        if (a == "--store") {
            store = v;
        } else if (a == "--host") {
            host = v;
        } else if (a == "--slot") {
            slotName = v;
        } else if (!parsePort(v, port)) {
            return usage(("not a port: " + v).c_str());
        }
    }
    if (store.empty()) return usage("--store is missing");
    if (port == 0) return usage("--port is missing");
    if (slotName != "mifare" && slotName != "contact")
        return usage(slotName.empty() ? "--slot is missing" : ("no such slot: " + slotName).c_str());
    const Slot slot = slotName == "mifare" ? Slot::Mifare : Slot::Contact;

    CardStore cards(store);
    if (!cards.create()) {
        std::fprintf(stderr, "pardova-vcard: the store %s cannot be used\n", store.c_str());
        return 1;
    }

    // Blocked here, before the card's thread exists, so that only sigwait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    VirtualCard card(store, slot, host, port);
    card.setListener([&](const CardEvent &e) {
        const std::string kind = technologyName(e.technology);
        switch (e.kind) {
            case CardEvent::Kind::PutIn:
                std::printf("card %s (%s) put into the reader\n", e.cardId.c_str(), kind.c_str());
                break;
            case CardEvent::Kind::TakenOut:
                std::printf("card %s (%s) taken out of the reader: %s\n", e.cardId.c_str(), kind.c_str(),
                            e.detail.c_str());
                break;
            case CardEvent::Kind::Unreachable:
                std::printf("card %s (%s) waits for the reader: %s\n", e.cardId.c_str(), kind.c_str(),
                            e.detail.c_str());
                break;
        }
        std::fflush(stdout);
    });
    if (!card.start()) {
        std::fprintf(stderr, "pardova-vcard: %s\n", card.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "pardova-vcard: %s slot on %s:%d, store %s\n", slotName.c_str(), host.c_str(), port,
                 store.c_str());
    int signal = 0;
    while (::sigwait(&stop, &signal) != 0) {
    }
    card.stop();
    return 0;
}
