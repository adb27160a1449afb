/*
 * Binds a named channel to the current messenger and turns its reply callbacks into futures;
 * verbinden has to come before rufen for a call to reach the host.
 */
#include "plattform/kanal_klient.h"

#include <QPromise>

namespace velmor {

void KanalKlient::verbinden(KanalBote* bote) {
    if (_bote == bote && _kanal)
        return;
    _kanal.reset();
    _bote = bote;
    if (bote)
        _kanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::app, _name);
}

QFuture<KanalErgebnis> KanalKlient::rufen(const QString& methode, const KanalWert& argument) {
    if (!verbunden())
        return QtFuture::makeReadyFuture(KanalErgebnis::nichtImplementiert());
    // QPromise can only be moved, so sharing it lets the callback be copied.
    auto versprechen = std::make_shared<QPromise<KanalErgebnis>>();
    versprechen->start();
    QFuture<KanalErgebnis> f = versprechen->future();
    _kanal->aufrufen(methode, argument, [versprechen](const KanalErgebnis& e) {
        versprechen->addResult(e);
        versprechen->finish();
    });
    return f;
}

}  // namespace velmor
