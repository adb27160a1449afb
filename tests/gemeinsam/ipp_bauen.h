#pragma once
// IPP answers for tests of the IPP client and of what uses it, byte for
// byte as a printer sends them.

#include <QByteArray>

namespace velmor::test {

// One attribute value: tag, name (empty for a further value), value.
inline QByteArray ippEintrag(quint8 tag, const QByteArray& name, const QByteArray& wert) {
    QByteArray b;
    b.append(char(tag));
    b.append(char(name.size() >> 8)).append(char(name.size() & 0xFF)).append(name);
    b.append(char(wert.size() >> 8)).append(char(wert.size() & 0xFF)).append(wert);
    return b;
}

// An answer with the status and the attributes as given (groups and end
// tag included by the caller).
inline QByteArray ippAntwort(quint16 status, const QByteArray& attribute) {
    QByteArray b("\x01\x01", 2);
    b.append(char(status >> 8)).append(char(status & 0xFF));
    b.append("\x00\x00\x00\x07", 4);
    return b + attribute;
}

}  // namespace velmor::test
