#pragma once
// The host's signing channel: the user's certificates (those on PKCS#11
// tokens with a key), detached CMS signatures made with a token's key or
// with a PKCS#12 file the application could not read itself, and the
// check of a detached signature against the system's trusted
// certificates. The PIN of a token is asked in a dialog of the host.

#include "plattform/kanal.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace velmor {

class SignierDienst {
public:
    static inline const QString fehlerCode = QStringLiteral("signatur");

    explicit SignierDienst(QWidget* fenster);

    void behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe);

private:
    void _zertifikate(const KanalRueckgabe& rueckgabe);
    void _signieren(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _mitDatei(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _pruefen(const KanalWert& argument, const KanalRueckgabe& rueckgabe);

    QPointer<QWidget> _fenster;
};

}  // namespace velmor
