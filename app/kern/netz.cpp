#include "kern/netz.h"

#include "kern/fehler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>

namespace velmor::netz {

QByteArray Antwort::kopf(QByteArrayView name) const {
    for (const auto& [n, wert] : koepfe)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return wert;
    return {};
}

namespace {

// A request body that can be read once only. The network stack sends a
// request again by itself when the connection drops before an answer came,
// and that repeat can only happen with a body it can rewind: a print or scan
// job that the device took before the drop would run twice.
class EinmaligerKoerper : public QIODevice {
public:
    explicit EinmaligerKoerper(QByteArray daten) : _daten(std::move(daten)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return _daten.size() - _gelesen + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* ziel, qint64 hoechstens) override {
        const qint64 n = std::min(hoechstens, qint64(_daten.size()) - _gelesen);
        std::memcpy(ziel, _daten.constData() + _gelesen, size_t(n));
        _gelesen += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _daten;
    qint64 _gelesen = 0;
};

// Watches one exchange under its limits until it ends.
QFuture<Antwort> begleiten(QNetworkReply* antwort, const Grenzen& grenzen) {
    auto versprechen = std::make_shared<QPromise<Antwort>>();
    versprechen->start();
    QFuture<Antwort> zukunft = versprechen->future();
    const QString host = antwort->url().host();
    // The network thread stops reading once this much waits unread: a
    // service that sends without end cannot fill memory faster than the
    // limit below is checked.
    antwort->setReadBufferSize(std::min<qint64>(grenzen.hoechstens + 1, qint64(1) << 20));
    auto* uhr = new QTimer(antwort);
    uhr->setSingleShot(true);
    // The body grows inside one block reserved for the whole limit: a block
    // that grows is copied into a larger one, and the allocator keeps the
    // old one for reuse, so a body near the limit held up to twice the
    // limit. Pages of the block that nothing was written to take no memory.
    auto gelesen = std::make_shared<QByteArray>();
    gelesen->reserve(std::clamp<qint64>(grenzen.hoechstens, 0, qint64(256) << 20));
    auto offen = std::make_shared<bool>(true);
    // Ends the exchange once, whatever comes first.
    const auto ende = [=](std::exception_ptr fehler) {
        if (!std::exchange(*offen, false))
            return;
        if (fehler) {
            versprechen->setException(fehler);
        } else {
            // Shrunk in place to what came: the answer may be kept a while.
            gelesen->squeeze();
            versprechen->addResult(Antwort{antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                           *gelesen, antwort->rawHeaderPairs()});
        }
        uhr->stop();
        antwort->abort();
        antwort->deleteLater();
        // Last: finishing runs the caller's continuations, which may close
        // the client the reply and its timer belong to.
        versprechen->finish();
    };
    const auto zuGross = [=] {
        ende(std::make_exception_ptr(FormatFehler(QStringLiteral("Antwort von {0} zu groß"), {host})));
    };
    const auto keineZeit = [=](int ms) {
        ende(std::make_exception_ptr(ZeitueberschreitungsFehler(
            QStringLiteral("Keine Antwort von {0} innerhalb von {1} Sekunden"), {host, QString::number(ms / 1000)})));
    };
    QObject::connect(uhr, &QTimer::timeout, antwort, [=] { keineZeit(grenzen.zeitMs); });
    if (grenzen.verbindenMs > 0) {
        auto* verbinden = new QTimer(antwort);
        verbinden->setSingleShot(true);
        QObject::connect(verbinden, &QTimer::timeout, antwort, [=] { keineZeit(grenzen.verbindenMs); });
        QObject::connect(antwort, &QNetworkReply::uploadProgress, verbinden, [verbinden](qint64 gesendet, qint64) {
            if (gesendet > 0)
                verbinden->stop();
        });
        QObject::connect(antwort, &QNetworkReply::metaDataChanged, verbinden, &QTimer::stop);
        // A GET sends no body: the request being out is what ends connecting.
        QObject::connect(antwort, &QNetworkReply::requestSent, verbinden, &QTimer::stop);
        verbinden->start(grenzen.verbindenMs);
    }
    if (grenzen.zertifikatNachsehen)
        QObject::connect(antwort, &QNetworkReply::sslErrors, antwort, [=](const QList<QSslError>&) {
            if (grenzen.zertifikatNachsehen(antwort->url().host()))
                antwort->ignoreSslErrors();
        });
    QObject::connect(antwort, &QNetworkReply::metaDataChanged, antwort, [=] {
        bool ok = false;
        const qint64 laenge = antwort->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && laenge > grenzen.hoechstens)
            zuGross();
    });
    const auto lesen = [=] {
        if (gelesen->size() + antwort->bytesAvailable() > grenzen.hoechstens) {
            zuGross();
            return false;
        }
        gelesen->append(antwort->readAll());
        return true;
    };
    QObject::connect(antwort, &QNetworkReply::readyRead, antwort, [=] {
        if (*offen)
            lesen();
    });
    QObject::connect(antwort, &QNetworkReply::finished, antwort, [=] {
        if (!*offen)
            return;
        const int status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An HTTP error status is an answer; only a transfer without one is
        // a broken connection.
        if (status == 0 || (antwort->error() != QNetworkReply::NoError && antwort->error() < 200))
            return ende(std::make_exception_ptr(VerbindungsFehler(QStringLiteral("Keine Verbindung zu {0}"), {host})));
        if (lesen())
            ende(nullptr);
    });
    uhr->start(grenzen.zeitMs);
    return zukunft;
}

}  // namespace

QFuture<Antwort> posten(QNetworkAccessManager& netz, const QNetworkRequest& anfrage, const QByteArray& koerper,
                        const Grenzen& grenzen) {
    QNetworkRequest r(anfrage);
    r.setHeader(QNetworkRequest::ContentLengthHeader, koerper.size());
    r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* einmal = new EinmaligerKoerper(koerper);
    QNetworkReply* antwort = netz.post(r, einmal);
    einmal->setParent(antwort);
    return begleiten(antwort, grenzen);
}

QFuture<Antwort> holen(QNetworkAccessManager& netz, const QNetworkRequest& anfrage, const Grenzen& grenzen) {
    return begleiten(netz.get(anfrage), grenzen);
}

}  // namespace velmor::netz
