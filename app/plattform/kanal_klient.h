#pragma once
// The application's end of one channel to the host: opened once per
// messenger, each call a future of its reply.

#include "plattform/kanal.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <memory>

namespace velmor {

class KanalKlient {
public:
    explicit KanalKlient(QString name) : _name(std::move(name)) {}

    // The messenger the calls go through (none: no host).
    void verbinden(KanalBote* bote);
    bool verbunden() const { return _kanal && _bote; }
    // The reply as it came; "not implemented" without a host. A messenger
    // that goes first cancels the future.
    QFuture<KanalErgebnis> rufen(const QString& methode, const KanalWert& argument = {});

private:
    QString _name;
    QPointer<KanalBote> _bote;
    std::unique_ptr<MethodChannel> _kanal;
};

}  // namespace velmor
