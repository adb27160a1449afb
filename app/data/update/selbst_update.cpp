/*
 * Downloads an installer into a fresh temporary folder, writing and digesting each piece as it
 * arrives. updateLaden checks the address and name first, then prepares folder, file and digest,
 * and only then starts the request. From there the reply's signals and an idle timer drive two
 * lambdas: `lesen` takes in data, and `ende` closes the download exactly once, as failure or after
 * the checksum comparison. They share the Laden state and the promise through shared pointers, and
 * the calling thread needs a running event loop.
 */
#include "data/update/selbst_update.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace velmor::selbst_update {

namespace {

constexpr std::chrono::milliseconds k_standardRuhefrist{30000};
// What is taken of the body at once. Every piece is taken from the reply as
// soon as it arrives (written and digested on the spot), so the reply holds
// no more than arrives between two turns of the event loop. (A read buffer
// limit on the reply would bound it too, but stalls encrypted replies.)
constexpr qint64 k_stueck = 256 * 1024;

QMutex ruhefristSperre;
std::chrono::milliseconds ruhefristWahl{0};

// Zero or a negative choice means the default. The value is asked for at every restart of the
// timer, so a change also reaches a running download with its next piece.
std::chrono::milliseconds ruhefrist() {
    QMutexLocker sperre(&ruhefristSperre);
    return ruhefristWahl.count() > 0 ? ruhefristWahl : k_standardRuhefrist;
}

const QString k_keinSelbstUpdate = QStringLiteral("Für diese Version gibt es kein Selbst-Update");
const QString k_fehltAufServer = QStringLiteral("Download fehlgeschlagen, die Datei fehlt auf dem Server");
const QString k_keineVerbindung = QStringLiteral("Download abgebrochen, keine Verbindung");
const QString k_pruefsummeFalsch =
    QStringLiteral("Die geladene Datei ist beschädigt oder verändert (Prüfsumme falsch)");
const QString k_nichtGeschrieben = QStringLiteral("Download konnte nicht gespeichert werden");

// One download: the reply, the target file and the running digest.
struct Laden {
    QString ordner;
    QString pfad;
    // -1 stands for no open file. Whoever closes the descriptor must set it back, or the
    // destructor would close the number a second time, when it may already belong to another file.
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
    qint64 empfangen = 0;
    // Starts with the size from the version file and is replaced by the server's Content-Length; 0
    // means unknown.
    qint64 gesamt = 0;
    bool fertig = false;
    // Releases the handles but leaves the file in place, since after a success it belongs to the
    // caller. Freeing a null digest is allowed.
    ~Laden() {
        if (fd >= 0)
            ::close(fd);
        EVP_MD_CTX_free(digest);
    }
    // Drops what was written, file and folder.
    void verwerfen() {
        // The file has to go before the folder, because rmdir only removes an empty one. It also
        // copes with a half-prepared state, where the descriptor or the file does not exist yet.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!pfad.isEmpty())
            QFile::remove(pfad);
        if (!ordner.isEmpty())
            QDir().rmdir(ordner);
    }
};

// write may take less than asked: of 262,144 bytes it may take 100,000, and the loop goes on with
// the other 162,144. An interrupted call is repeated; a result of zero counts as failure so that
// the loop cannot spin.
bool allesSchreiben(int fd, const char* daten, qint64 laenge) {
    while (laenge > 0) {
        const ssize_t n = ::write(fd, daten, static_cast<size_t>(laenge));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        daten += n;
        laenge -= n;
    }
    return true;
}

}  // namespace

QFuture<bool> selbstUpdateMoeglich() {
    QPromise<bool> p;
    p.start();
    p.addResult(false);
    p.finish();
    return p.future();
}

std::optional<QString> updateDateiname(const QString& adresse) {
    // The name must start with a letter or digit and has at most 121 characters before the
    // extension, whose case does not matter.
    static const QRegularExpression muster(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9 ._()+-]{0,120}\\.(exe|apk)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QUrl url(adresse, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The segment is cut before it is decoded, so an encoded "/" or ".."
    // stays inside it and is refused.
    const QString pfad = url.path(QUrl::FullyEncoded);
    if (pfad.isEmpty() || pfad.endsWith(u'/'))
        return std::nullopt;
    // Only now are escapes resolved, so "velmor%20setup.exe" is checked and returned as "velmor
    // setup.exe".
    const QString name = QUrl::fromPercentEncoding(pfad.section(u'/', -1).toUtf8());
    if (name.contains(QStringLiteral("..")) || !muster.match(name).hasMatch())
        return std::nullopt;
    return name;
}

void ruhefristSetzen(std::chrono::milliseconds f) {
    QMutexLocker sperre(&ruhefristSperre);
    ruhefristWahl = f;
}

QFuture<QString> updateLaden(const UpdateInfo& info, std::function<void(double)> fortschritt) {
    // Shared because QPromise cannot be copied, while the lambdas that finish it are.
    auto versprechen = std::make_shared<QPromise<QString>>();
    versprechen->start();
    QFuture<QString> zukunft = versprechen->future();
    const auto scheitern = [versprechen](const QString& meldung) {
        versprechen->setException(std::make_exception_ptr(UpdateFehler(meldung)));
        versprechen->finish();
    };
    const std::optional<QString> name = updateDateiname(info.download);
    // Refused before anything is created on disk or sent; `name` may be dereferenced below only
    // because of this check.
    if (!version::selbstUpdate(info) || !name) {
        scheitern(k_keinSelbstUpdate);
        return zukunft;
    }
    auto laden = std::make_shared<Laden>();
    // A folder of its own, made with a name nobody can foresee and mode
    // 0700, so no one else can place or swap the file inside it.
    {
        QTemporaryDir ordner(QDir::tempPath() + QStringLiteral("/velmor-update-XXXXXX"));
        if (!ordner.isValid()) {
            scheitern(k_nichtGeschrieben);
            return zukunft;
        }
        // Otherwise the folder would vanish with this object at the end of the block. From here on
        // verwerfen is responsible for it.
        ordner.setAutoRemove(false);
        laden->ordner = ordner.path();
    }
    laden->pfad = laden->ordner + u'/' + *name;
    // O_EXCL makes the call fail if the name already exists instead of writing into it, and 0600
    // gives access to the owner alone.
    laden->fd = ::open(QFile::encodeName(laden->pfad).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    laden->digest = EVP_MD_CTX_new();
    if (laden->fd < 0 || !laden->digest || EVP_DigestInit_ex(laden->digest, EVP_sha256(), nullptr) != 1) {
        laden->verwerfen();
        scheitern(k_nichtGeschrieben);
        return zukunft;
    }
    laden->gesamt = info.groesse;

    auto* netz = new QNetworkAccessManager;
    QNetworkReply* antwort = netz->get(QNetworkRequest(QUrl(info.download)));
    // A child of the reply, so it is deleted together with it.
    auto* uhr = new QTimer(antwort);
    uhr->setSingleShot(true);
    const QString erwartet = info.sha256;
    // The first call wins and later ones return at once. The signals are disconnected before
    // abort, as abort itself emits `finished`; reply and network access are deleted later because
    // this usually runs inside one of the reply's own signals.
    const auto ende = [=](const std::optional<QString>& meldung) {
        if (laden->fertig)
            return;
        laden->fertig = true;
        uhr->stop();
        antwort->disconnect();
        antwort->abort();
        antwort->deleteLater();
        netz->deleteLater();
        if (meldung) {
            laden->verwerfen();
            return scheitern(*meldung);
        }
        ::close(laden->fd);
        laden->fd = -1;
        unsigned char wert[EVP_MAX_MD_SIZE];
        unsigned int laenge = 0;
        EVP_DigestFinal_ex(laden->digest, wert, &laenge);
        // toHex writes lower-case digits and updateLesen lowers the expected value, so a plain
        // string comparison is enough.
        const QString hex =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(wert), static_cast<int>(laenge)).toHex());
        if (hex != erwartet) {
            laden->verwerfen();
            return scheitern(k_pruefsummeFalsch);
        }
        versprechen->addResult(laden->pfad);
        versprechen->finish();
    };
    // Empties the reply into file and digest. False means that `ende` has already run and the file
    // is gone, so the caller must stop there.
    const auto lesen = [=]() -> bool {
        QByteArray stueck;
        while (!(stueck = antwort->read(k_stueck)).isEmpty()) {
            if (!allesSchreiben(laden->fd, stueck.constData(), stueck.size())) {
                ende(k_nichtGeschrieben);
                return false;
            }
            EVP_DigestUpdate(laden->digest, stueck.constData(), static_cast<size_t>(stueck.size()));
            laden->empfangen += stueck.size();
        }
        // 1 MiB of 4 MiB is reported as 0.25.
        if (fortschritt)
            fortschritt(laden->gesamt > 0 ? double(laden->empfangen) / double(laden->gesamt) : -1.0);
        return true;
    };
    QObject::connect(uhr, &QTimer::timeout, antwort, [=] { ende(k_keineVerbindung); });
    QObject::connect(antwort, &QNetworkReply::metaDataChanged, antwort, [=] {
        const QVariant laenge = antwort->header(QNetworkRequest::ContentLengthHeader);
        if (laenge.isValid() && laenge.toLongLong() > 0)
            laden->gesamt = laenge.toLongLong();
    });
    QObject::connect(antwort, &QNetworkReply::readyRead, antwort, [=] {
        if (antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return ende(k_fehltAufServer);
        // Every arriving piece restarts the timer, so the limit applies to silence and not to the
        // length of the whole download.
        uhr->start(ruhefrist());
        lesen();
    });
    QObject::connect(antwort, &QNetworkReply::finished, antwort, [=] {
        const int status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is looked at before the error, since Qt reports a 404 as an error too and it
        // would then count as a lost connection. Status 0 means that no HTTP answer came.
        if (status != 0 && status != 200)
            return ende(k_fehltAufServer);
        if (antwort->error() != QNetworkReply::NoError)
            return ende(k_keineVerbindung);
        // Takes what is still in the reply; the digest may be finished only after these last
        // bytes.
        if (lesen())
            ende(std::nullopt);
    });
    // Covers the time until the first data arrives, including the connection setup.
    uhr->start(ruhefrist());
    return zukunft;
}

}  // namespace velmor::selbst_update
