#include "game/wallet.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "core/keys.h"
#include "core/number_text.h"
#include "game/signals.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/notice.h"
#include "platform/prefs.h"

namespace game {

std::string_view BalanceKey(Currency c) {
    switch (c) {
        case Currency::Juice:
            return keys::kGoldNum;
        case Currency::Gold:
            return keys::kResourceNum;
        case Currency::Ore:
            return keys::kStoneNum;
    }
    return keys::kGoldNum;
}

namespace {

bool Usable(double v) {
    return std::isfinite(v) && v >= 0;
}

// The stored balance, or nullopt when what is stored is no balance.
std::optional<double> Read(const platform::Prefs& prefs, std::string_view key) {
    auto kind = prefs.KindOf(key);
    // An absent key is a readable 0, unlike a stored value that fails to parse, which gives
    // nullopt.
    if (!kind) return 0.0;
    std::optional<double> v;
    switch (*kind) {
        case platform::PrefKind::String:
            v = Tools::TryParseDouble(prefs.GetString(key));
            break;
        case platform::PrefKind::Int:
            v = prefs.GetInt(key);
            break;
        case platform::PrefKind::Float:
            v = prefs.GetFloat(key);
            break;
    }
    if (v && Usable(*v)) return v;
    return std::nullopt;
}

// The double behind the text this wallet last wrote, per store and currency.
struct Written {
    const platform::Prefs* prefs = nullptr;
    std::string text;
    double value = 0;
    std::uint64_t revision = 0;  // the store's, when the text was last seen there
};
Written& Last(Currency c) {
    static Written w[3];
    // The enum's number is the index, so the array has to grow with Currency.
    return w[static_cast<int>(c)];
}

void ReportUnreadable(std::string_view key) {
    static std::set<std::string, std::less<>> reported;
    // Told once per balance, on screen as well as in the log: the player should know why a
    // counter reads 0.
    if (reported.insert(std::string(key)).second)
        platform::PostNotice("The saved balance \"" + std::string(key) +
                             "\" is not a number the game can use; it counts as 0 until the next change.");
}

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

void Write(Currency c, double value) {
    platform::Prefs& prefs = Store();
    std::string text = Tools::NumberText(value);
    prefs.SetString(BalanceKey(c), text);
    Last(c) = {&prefs, std::move(text), value, prefs.revision()};
    signals().balanceChanged.Emit(c, value);
}

}  // namespace

double Wallet::Balance(const platform::Prefs& prefs, Currency c) {
    Written& last = Last(c);
    if (last.prefs == &prefs) {
        // Nothing in the store changed since the text was seen there.
        if (last.revision == prefs.revision()) return last.value;
        if (prefs.KindOf(BalanceKey(c)) == platform::PrefKind::String && prefs.GetString(BalanceKey(c)) == last.text) {
            last.revision = prefs.revision();
            return last.value;
        }
    }
    auto v = Read(prefs, BalanceKey(c));
    if (!v) {
        ReportUnreadable(BalanceKey(c));
        return 0;
    }
    return *v;
}

double Wallet::Balance(Currency c) {
    return Balance(Store(), c);
}

bool Wallet::Readable(Currency c) {
    // Asks Read directly, so merely checking posts no notice.
    return Read(Store(), BalanceKey(c)).has_value();
}

bool Wallet::CanPay(Currency c, double price) {
    return Usable(price) && Balance(c) >= price;
}

bool Wallet::Pay(Currency c, double price) {
    if (!CanPay(c, price)) return false;
    // A free purchase writes nothing: no balanceChanged is raised, and an unreadable saved value
    // stays as it is.
    if (price == 0) return true;
    Write(c, Balance(c) - price);
    return true;
}

void Wallet::Add(Currency c, double amount) {
    if (!std::isfinite(amount) || amount <= 0) return;
    // An unreadable balance counts as 0 here, so a grant of 50 replaces it with 50.
    double next = Balance(c) + amount;
    // Past the largest double a balance stays at the largest double rather than infinity.
    if (!std::isfinite(next)) next = std::numeric_limits<double>::max();
    Write(c, next);
}

void Wallet::Set(Currency c, double value) {
    if (!Usable(value)) return;
    Write(c, value);
}

void Wallet::ReportShort(Currency c) {
    signals().purchaseShort.Emit(c);
}

}  // namespace game
