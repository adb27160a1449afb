#pragma once
// The error types of the system. Each carries the German message that is
// shown to the user (after passing through sprache::tr where it is shown).

#include <QString>
#include <stdexcept>
#include <utility>

namespace velmor {

class Fehler : public std::runtime_error {
public:
    explicit Fehler(const QString& meldung)
        : std::runtime_error(meldung.toStdString()), _meldung(meldung) {}
    const QString& meldung() const noexcept { return _meldung; }

private:
    QString _meldung;
};

// A PDF, DER, PKCS or UDF structure that cannot be read or written.
class FormatFehler : public Fehler {
public:
    using Fehler::Fehler;
};

// An engine-worker failure or an operation that does not fit the state.
class ZustandsFehler : public Fehler {
public:
    using Fehler::Fehler;
};

class DruckFehler : public Fehler {
public:
    using Fehler::Fehler;
};

class ScanFehler : public Fehler {
public:
    using Fehler::Fehler;
};

// A file that cannot be read, written or renamed.
class DateiFehler : public Fehler {
public:
    using Fehler::Fehler;
};

// A caller passed a value that the operation does not accept. Names the
// argument and carries the refused value as text.
class ArgumentFehler : public Fehler {
public:
    ArgumentFehler(const QString& meldung, QString argument = {}, QString wert = {})
        : Fehler(meldung), _argument(std::move(argument)), _wert(std::move(wert)) {}
    const QString& argument() const noexcept { return _argument; }
    const QString& wert() const noexcept { return _wert; }

private:
    QString _argument;
    QString _wert;
};

// An index or range outside what exists (a page that is not there).
class BereichsFehler : public Fehler {
public:
    using Fehler::Fehler;
};

}  // namespace velmor
