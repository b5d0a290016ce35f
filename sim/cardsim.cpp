// pardova-cardsim: creates, shows and moves the virtual cards of the simulated encoder.
//
//   pardova-cardsim [--store DIR] [--ini PATH] COMMAND ...
//     new KIND [--uid HEX] [--blank]   make a card (sle4442 t5557 mifare1k 24c64 at88rf256 ibutton), print its id
//     list                             one line per card: id, kind, uid, and "*" for the card on the encoder
//     show ID                          the card as one JSON line (id, kind, uid, memory, and psc/errorCounter)
//     place ID | remove                put a card on the encoder / take it off
//     poke ID ADDR HEX                 overwrite raw memory bytes from ADDR (decimal or 0x hex)
//     attach | detach                  connect / disconnect the encoder
//     encoder                          the encoder's state as one JSON line
//     delete ID                        remove a card from the store
//     records ID ROOM LOCKNO [FILE]    fill a data card with a lock's opening records, one per line of
//                                      FILE or standard input: CARDHEX YYYY-MM-DD HH:MM TYPE
//
// The store is --store, else [Config] SimStore of the --ini file (default: the ini's folder + "/sim"),
// else the program folder's "sim": PARDOVA_HOME, the user's data folder of an installed program,
// or the folder of this program. --blank takes the card constants and the hotel code
// from the --ini file, or the defaults.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EncoderSim.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"

namespace fs = std::filesystem;
using namespace pardova::sim;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(const std::string &message) {
    std::fprintf(stderr, "pardova-cardsim: %s\n", message.c_str());
    return kFailed;
}

int usage() {
    std::fprintf(stderr,
                 "usage: pardova-cardsim [--store DIR] [--ini PATH] COMMAND\n"
                 "  new KIND [--uid HEX] [--blank] | list | show ID | place ID | remove\n"
                 "  poke ID ADDR HEX | attach | detach | encoder | delete ID\n"
                 "  records ID ROOM LOCKNO [FILE]   (lines: CARDHEX YYYY-MM-DD HH:MM TYPE)\n"
                 "KIND: sle4442 t5557 mifare1k 24c64 at88rf256 ibutton\n");
    return kUsage;
}

std::string storeFolder(const std::string &store, const std::string &ini) {
    if (!store.empty()) return store;
    if (!ini.empty()) {
        const std::string home = fs::path(ini).parent_path().string();
        const std::string dir = pardova::IniFile(ini).readString("Config", "SimStore", "");
        if (dir.empty()) return (home.empty() ? std::string(".") : home) + "/sim";
        return fs::path(dir).is_absolute() || home.empty() ? dir : home + "/" + dir;
    }
    const std::string home = pardova::DefaultProgramHome();
    return (home.empty() ? std::string(".") : home) + "/sim";
}

std::vector<uint8_t> randomUid(std::size_t n) {
    std::random_device rd;
    std::vector<uint8_t> uid(n);
    for (auto &b : uid)
        b = static_cast<uint8_t>(rd() & 0xFF);
    return uid;
}

std::optional<long> parseAddress(const std::string &s) {
    try {
        std::size_t used = 0;
        const long v = std::stol(s, &used, 0);
        if (used != s.size() || v < 0) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

struct Cli {
    CardStore store;
    std::string ini;
    std::vector<std::string> args;  // after the command

    StoreSession session(bool change) const {
        if (change) store.create();
        return StoreSession(store, change);
    }

    int newCard() const {
        if (args.empty()) return usage();
        const auto tech = technologyFromName(args[0]);
        if (!tech) return fail("unknown card kind: " + args[0]);
        std::vector<uint8_t> uid = randomUid(uidSize(*tech));
        bool blank = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--blank") {
                blank = true;
            } else if (args[i] == "--uid" && i + 1 < args.size()) {
                const auto given = fromHex(args[++i]);
                if (!given || given->size() != uidSize(*tech))
                    return fail("--uid needs " + std::to_string(2 * uidSize(*tech)) + " hexadecimal digits");
                uid = *given;
            } else {
                return usage();
            }
        }
        Card card = factoryCard(*tech, uid);
        if (blank) prepareBlank(card, blankSettingsFrom(ini));
        const auto s = session(true);
        if (!s.ok()) return fail("cannot use the store " + store.dir());
        card.id = s.nextId();
        if (!s.saveCard(card)) return fail("cannot write the card");
        std::printf("%s\n", card.id.c_str());
        return kOk;
    }

    int list() const {
        if (!store.usable()) return kOk;
        const auto s = session(false);
        if (!s.ok()) return fail("cannot use the store " + store.dir());
        const EncoderState enc = s.encoder();
        for (const auto &id : s.cardIds()) {
            const auto c = s.loadCard(id);
            if (!c) continue;
            std::printf("%s %s %s%s\n", id.c_str(), technologyName(c->technology).c_str(),
                        toHex(c->uid.data(), c->uid.size()).c_str(), enc.cardId == id ? " *" : "");
        }
        return kOk;
    }

    int show() const {
        if (args.size() != 1) return usage();
        const auto s = session(false);
        const auto c = s.ok() ? s.loadCard(args[0]) : std::nullopt;
        if (!c) return fail("no card " + args[0]);
        std::printf("%s\n", cardToJson(*c).c_str());
        return kOk;
    }

    int place() const {
        if (args.size() != 1) return usage();
        const auto s = session(true);
        if (!s.ok()) return fail("cannot use the store " + store.dir());
        if (!s.loadCard(args[0])) return fail("no card " + args[0]);
        EncoderState enc = s.encoder();
        enc.cardId = args[0];
        return s.saveEncoder(enc) ? kOk : fail("cannot write the encoder state");
    }

    int setEncoder(bool attachedChange, bool attached) const {
        if (!args.empty()) return usage();
        const auto s = session(true);
        if (!s.ok()) return fail("cannot use the store " + store.dir());
        EncoderState enc = s.encoder();
        if (attachedChange) {
            enc.attached = attached;
        } else {
            enc.cardId.clear();
        }
        return s.saveEncoder(enc) ? kOk : fail("cannot write the encoder state");
    }

    int encoder() const {
        const auto s = session(false);
        const EncoderState enc = s.ok() ? s.encoder() : EncoderState{};
        std::printf("{\"attached\":%s,\"card\":\"%s\"}\n", enc.attached ? "true" : "false", enc.cardId.c_str());
        return kOk;
    }

    int poke() const {
        if (args.size() != 3) return usage();
        const auto address = parseAddress(args[1]);
        const auto bytes = fromHex(args[2]);
        if (!address || !bytes) return usage();
        const auto s = session(true);
        auto c = s.ok() ? s.loadCard(args[0]) : std::nullopt;
        if (!c) return fail("no card " + args[0]);
        if (static_cast<std::size_t>(*address) + bytes->size() > c->memory.size())
            return fail("the bytes do not fit into the card's memory");
        std::copy(bytes->begin(), bytes->end(), c->memory.begin() + *address);
        return s.saveCard(*c) ? kOk : fail("cannot write the card");
    }

    // records ID ROOM LOCKNO [FILE]: the data card as a lock leaves it, with the opening records
    // read from FILE (or standard input), one per line: CARDHEX YYYY-MM-DD HH:MM TYPE.
    int records() const {
        if (args.size() != 3 && args.size() != 4) return usage();
        const auto room = parseAddress(args[1]), lock = parseAddress(args[2]);
        if (!room || !lock || *room > 0xFFFF || *lock > 0xFF) return usage();
        std::ifstream file;
        if (args.size() == 4 && args[3] != "-") {
            file.open(args[3]);
            if (!file) return fail("cannot read " + args[3]);
        }
        std::istream &in = args.size() == 4 && args[3] != "-" ? static_cast<std::istream &>(file) : std::cin;
        std::vector<OpeningRecord> list;
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::istringstream fields(line);
            std::string card, date, time;
            int type = 0;
            OpeningRecord r{};
            char dash1 = 0, dash2 = 0, colon = 0;
            std::istringstream d, t;
            if (!(fields >> card >> date >> time >> type)) return fail("line " + std::to_string(lineNo) + ": " + line);
            d.str(date);
            t.str(time);
            const auto bytes = fromHex(card);
            if (!bytes || bytes->size() != 4 || !(d >> r.year >> dash1 >> r.month >> dash2 >> r.day) ||
                !(t >> r.hour >> colon >> r.minute)) {
                return fail("line " + std::to_string(lineNo) + ": want CARDHEX YYYY-MM-DD HH:MM TYPE");
            }
            // The card bytes lie on the data card as the lock wrote them: the last shown byte first.
            for (int i = 0; i < 4; ++i)
                r.card[i] = (*bytes)[3 - i];
            r.type = type;
            list.push_back(r);
        }
        const auto s = session(true);
        auto c = s.ok() ? s.loadCard(args[0]) : std::nullopt;
        if (!c) return fail("no card " + args[0]);
        if (c->technology != Technology::At88rf256 && c->technology != Technology::Eeprom24c64)
            return fail("card " + args[0] + " is not a data card (24c64 or at88rf256)");
        c->memory = DataCardImage(static_cast<int>(*room), static_cast<int>(*lock), list);
        return s.saveCard(*c) ? kOk : fail("cannot write the card");
    }

    int deleteCard() const {
        if (args.size() != 1) return usage();
        const auto s = session(true);
        if (!s.ok() || !s.deleteCard(args[0])) return fail("no card " + args[0]);
        EncoderState enc = s.encoder();
        if (enc.cardId == args[0]) {
            enc.cardId.clear();
            s.saveEncoder(enc);
        }
        return kOk;
    }
};

}  // namespace

int main(int argc, char **argv) {
    std::string store;
    std::string ini;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--store" && i + 1 < argc) {
            store = argv[++i];
        } else if (a == "--ini" && i + 1 < argc) {
            ini = argv[++i];
        } else {
            break;
        }
    }
    if (i >= argc) return usage();
    const std::string command = argv[i];
    Cli cli{CardStore(storeFolder(store, ini)), ini, std::vector<std::string>(argv + i + 1, argv + argc)};
    // --ini may also follow the command (new mifare1k --blank --ini x.ini).
    for (std::size_t k = 0; k + 1 < cli.args.size(); ++k) {
        if (cli.args[k] == "--ini") {
            cli.ini = cli.args[k + 1];
            cli.args.erase(cli.args.begin() + static_cast<long>(k), cli.args.begin() + static_cast<long>(k) + 2);
            if (store.empty()) cli.store = CardStore(storeFolder(store, cli.ini));
            break;
        }
    }
    if (command == "new") return cli.newCard();
    if (command == "list") return cli.list();
    if (command == "show") return cli.show();
    if (command == "place") return cli.place();
    if (command == "remove") return cli.setEncoder(false, false);
    if (command == "attach") return cli.setEncoder(true, true);
    if (command == "detach") return cli.setEncoder(true, false);
    if (command == "encoder") return cli.encoder();
    if (command == "poke") return cli.poke();
    if (command == "delete") return cli.deleteCard();
    if (command == "records") return cli.records();
    return usage();
}
