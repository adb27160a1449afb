#include "data/drucken/escl.h"

#include <QHostAddress>

namespace velmor::escl {

bool istLokaleAdresse(const QString& host) {
    const QString h = host.toLower();
    if (h == QStringLiteral("localhost") || h.endsWith(QStringLiteral(".local")))
        return true;
    QString adresse = h;
    if (adresse.startsWith(u'['))
        adresse.remove(0, 1);
    if (adresse.endsWith(u']'))
        adresse.chop(1);
    QHostAddress a;
    if (!a.setAddress(adresse))
        return false;
    if (a.isLoopback() || a.isLinkLocal())
        return true;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = a.toIPv4Address();
        const int erstes = int(v >> 24), zweites = int((v >> 16) & 0xFF);
        return erstes == 10 || (erstes == 172 && zweites >= 16 && zweites <= 31) || (erstes == 192 && zweites == 168);
    }
    return (a.toIPv6Address()[0] & 0xFE) == 0xFC;
}

}  // namespace velmor::escl
