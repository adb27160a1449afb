#pragma once
// The error types of the system. Each carries the German message; what the
// user sees is its text(), translated into the active language.

#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velmor {

class Fehler : public std::runtime_error {
public:
    explicit Fehler(const QString& meldung) : Fehler(meldung, QStringList()) {}
    // A message with numbered placeholders ({0}, {1}, …) and their values.
    // The German message has them filled in at once; text() translates the
    // template before filling it, so the tables need one row per template
    // rather than one per value.
    Fehler(const QString& vorlage, const QStringList& argumente);

    // The German message, placeholders filled.
    const QString& meldung() const noexcept { return _meldung; }
    const QString& vorlage() const noexcept { return _vorlage; }
    const QStringList& argumente() const noexcept { return _argumente; }
    // The message in the active language.
    virtual QString text() const;

private:
    QString _vorlage;
    QStringList _argumente;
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

// No connection to a network service (refused, unknown host, broken off,
// a certificate that does not hold).
class VerbindungsFehler : public Fehler {
public:
    using Fehler::Fehler;
};

// A network service that did not answer within its time limit.
class ZeitueberschreitungsFehler : public Fehler {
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
    // A message template with its values (see Fehler).
    ArgumentFehler(const QString& vorlage, const QStringList& werte, QString argument, QString wert)
        : Fehler(vorlage, werte), _argument(std::move(argument)), _wert(std::move(wert)) {}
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

namespace fehler {

// What the user is told about a failure, in the active language: the text
// of a Fehler, "Nicht genug Arbeitsspeicher" for exhausted memory, the
// message of any other exception (translated when it has a row), else
// "Unbekannter Fehler".
// Failures wrapped by a future's continuation are unwrapped first.
QString text(const std::exception_ptr& fehler);

}  // namespace fehler
}  // namespace velmor
