#pragma once
// The values that travel between the host program and the application, and
// the standard codec that turns them into bytes and back. Every message is
// encoded on one side and decoded on the other, so the receiver owns a copy
// of what it reads.
//
// Wire format (little-endian): one type byte, then the value.
//   0 null, 1 true, 2 false, 3 int32, 4 int64,
//   6 double (8 bytes, aligned to a multiple of 8 from the message start),
//   7 UTF-8 string, 8 bytes, 12 list, 13 map (key, value, key, value …).
// Sizes: below 254 in one byte; 254 and a 16-bit size; 255 and a 32-bit
// size. A method call is the method name (a string) and one argument. A
// reply is 0 and the value (success), 1 and code, message and details
// (error), or no bytes at all (not implemented).

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmor {

class KanalWert {
public:
    using Liste = std::vector<KanalWert>;
    // Keys in the order they were written; a key may be any value.
    using Karte = std::vector<std::pair<KanalWert, KanalWert>>;

    enum class Art { null, wahrheit, ganz32, ganz64, zahl, text, bytes, liste, karte };

    KanalWert() = default;
    KanalWert(std::nullptr_t) {}
    KanalWert(bool w) : _wert(w) {}
    KanalWert(qint32 w) : _wert(w) {}
    KanalWert(qint64 w) : _wert(w) {}
    KanalWert(double w) : _wert(w) {}
    KanalWert(const QString& w) : _wert(w) {}
    KanalWert(const char* w) : _wert(QString::fromUtf8(w)) {}
    KanalWert(const QByteArray& w) : _wert(w) {}
    KanalWert(Liste w) : _wert(std::move(w)) {}
    KanalWert(Karte w) : _wert(std::move(w)) {}

    Art art() const { return static_cast<Art>(_wert.index()); }
    bool istNull() const { return art() == Art::null; }

    // The value when it is of kind T, else null.
    template <typename T>
    const T* als() const {
        return std::get_if<T>(&_wert);
    }

    // The value under the string key `schluessel` of a map; null when this
    // is no map or the key is absent.
    const KanalWert* feld(const QString& schluessel) const;

    // Readers of named arguments: each looks the key up in this map and
    // falls back when the value is missing or of another kind.
    // The string, else "".
    QString text(const QString& schluessel) const;
    // An int32 as it is, the low 32 bits of an int64, else `vorgabe`.
    qint32 ganzzahl(const QString& schluessel, qint32 vorgabe) const;
    // The bytes, else none.
    QByteArray bytes(const QString& schluessel) const;
    // True only for the boolean true.
    bool wahrheit(const QString& schluessel) const;
    const Karte* karte(const QString& schluessel) const;
    const Liste* liste(const QString& schluessel) const;

    bool operator==(const KanalWert&) const = default;

private:
    std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray, Liste, Karte> _wert;
};

// An error reply: a lower-case code, a German message and details.
struct KanalFehler {
    QString code;
    QString meldung;
    KanalWert details;

    bool operator==(const KanalFehler&) const = default;
};

// What a call comes back with: a value, an error, or not implemented.
class KanalErgebnis {
public:
    static KanalErgebnis erfolg(KanalWert wert = {}) { return KanalErgebnis(std::move(wert)); }
    static KanalErgebnis fehler(KanalFehler f) { return KanalErgebnis(std::move(f)); }
    static KanalErgebnis nichtImplementiert() { return KanalErgebnis(std::monostate{}); }

    bool istErfolg() const { return std::holds_alternative<KanalWert>(_inhalt); }
    bool istFehler() const { return std::holds_alternative<KanalFehler>(_inhalt); }
    bool istNichtImplementiert() const { return std::holds_alternative<std::monostate>(_inhalt); }
    // Only for a success.
    const KanalWert& wert() const { return std::get<KanalWert>(_inhalt); }
    // Only for an error.
    const KanalFehler& fehlerWert() const { return std::get<KanalFehler>(_inhalt); }

    bool operator==(const KanalErgebnis&) const = default;

private:
    template <typename T>
    explicit KanalErgebnis(T inhalt) : _inhalt(std::move(inhalt)) {}
    std::variant<std::monostate, KanalWert, KanalFehler> _inhalt;
};

struct MethodenAufruf {
    QString methode;
    KanalWert argument;

    bool operator==(const MethodenAufruf&) const = default;
};

// Every decoder throws FormatFehler on bytes that are not exactly one
// well-formed message (truncated, an unknown type, a size beyond the end,
// nesting deeper than `maxTiefe`, bytes left over). Time and memory stay
// linear in the length of the input.
namespace kanal_codec {

inline constexpr int maxTiefe = 64;

QByteArray kodieren(const KanalWert& wert);
KanalWert dekodieren(const QByteArray& bytes);

QByteArray aufrufKodieren(const MethodenAufruf& aufruf);
MethodenAufruf aufrufDekodieren(const QByteArray& bytes);

QByteArray ergebnisKodieren(const KanalErgebnis& ergebnis);
KanalErgebnis ergebnisDekodieren(const QByteArray& bytes);

}  // namespace kanal_codec
}  // namespace velmor
