#include "widgets/seiten_vorschau.h"

#include "plattform/ansicht_engine.h"
#include "plattform/zukunft.h"
#include "theme.h"
#include "widgets/anmerkungs_maler.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <list>

namespace velmor {

namespace seiten_vorschau {

namespace {

struct Schluessel {
    qint64 handle = 0;
    int nummer = 0;
    int drehung = 0;
    int breite = 0;
    bool operator==(const Schluessel&) const = default;
};

size_t qHash(const Schluessel& s, size_t seed = 0) {
    return ::qHash(s.handle, seed) ^ ::qHash((s.nummer << 12) ^ (s.drehung << 10) ^ s.breite, seed);
}

Schluessel schluesselVon(const QuellSeitePtr& seite, int breite) {
    return {seite->dokument()->handle(), seite->nummer(), seite->drehung(), breite};
}

// Least recently used last out; the user-interface thread only.
class Speicher {
public:
    std::optional<QImage> holen(const Schluessel& s) {
        const auto it = _index.find(s);
        if (it == _index.end())
            return std::nullopt;
        _liste.splice(_liste.begin(), _liste, *it);
        return _liste.front().second;
    }
    void ablegen(const Schluessel& s, const QImage& bild) {
        if (bild.isNull())
            return;
        if (const auto it = _index.find(s); it != _index.end()) {
            _belegt -= (*it)->second.sizeInBytes();
            _liste.erase(*it);
            _index.erase(it);
        }
        _liste.emplace_front(s, bild);
        _index.insert(s, _liste.begin());
        _belegt += bild.sizeInBytes();
        while (_belegt > speicherGrenze && _liste.size() > 1) {
            _belegt -= _liste.back().second.sizeInBytes();
            _index.remove(_liste.back().first);
            _liste.pop_back();
        }
    }
    void leeren() {
        _liste.clear();
        _index.clear();
        _belegt = 0;
    }

private:
    using Liste = std::list<std::pair<Schluessel, QImage>>;
    Liste _liste;
    QHash<Schluessel, Liste::iterator> _index;
    qint64 _belegt = 0;
};

Speicher& speicher() {
    static Speicher s;
    return s;
}

}  // namespace

std::optional<QImage> ausSpeicher(const QuellSeitePtr& seite, int breite) {
    if (!seite || !seite->dokument())
        return std::nullopt;
    return speicher().holen(schluesselVon(seite, breite));
}

QFuture<QImage> rendern(const QuellSeitePtr& seite, int breite, std::optional<EngineAbbruch> abbruch) {
    if (!seite || !seite->dokument() || breite <= 0 || !(seite->breite() > 0) || !(seite->hoehe() > 0))
        return QtFuture::makeReadyFuture(QImage());
    const int index = seite->nummer() - 1;
    const QList<QuellDokument::Mass>& masse = seite->dokument()->masse();
    const int dateiDrehung = index >= 0 && index < masse.size() ? masse[index].drehung : seite->drehung();
    // The engine renders the page as the file turns it; the user's turn on
    // top of that is applied to the finished image.
    const int zusatz = ((seite->drehung() - dateiDrehung) % 4 + 4) % 4;
    const int hoehe = std::max(1, static_cast<int>(std::lround(breite * seite->hoehe() / seite->breite())));
    ansicht_engine::RenderAuftrag auftrag;
    auftrag.handle = seite->dokument()->handle();
    auftrag.index = index;
    auftrag.vollBreite = zusatz % 2 ? hoehe : breite;
    auftrag.vollHoehe = zusatz % 2 ? breite : hoehe;
    auftrag.hintergrund = 0xFFFFFFFFu;
    auftrag.mitAnmerkungen = false;
    const Schluessel schluessel = schluesselVon(seite, breite);
    EngineAuftrag wie(EnginePrioritaet::Niedrig);
    wie.abbruch = std::move(abbruch);
    return EngineArbeiter::instanz()
        .ausfuehren(
            [auftrag, zusatz]() {
                QImage bild = ansicht_engine::rendern(auftrag);
                if (!bild.isNull() && zusatz != 0)
                    bild = bild.transformed(QTransform().rotate(90.0 * zusatz));
                return bild;
            },
            wie)
        .then(QCoreApplication::instance(), [schluessel](QImage bild) {
            speicher().ablegen(schluessel, bild);
            return bild;
        });
}

void speicherLeeren() { speicher().leeren(); }

}  // namespace seiten_vorschau

// ---- VorschauBild ---------------------------------------------------------------

VorschauBild::VorschauBild(QObject* parent) : QObject(parent) {}

VorschauBild::~VorschauBild() { _abbrechen(); }

void VorschauBild::_abbrechen() {
    if (_abbruch)
        _abbruch->abbrechen();
    _abbruch.reset();
}

void VorschauBild::setzen(const QuellSeitePtr& seite, int breite) {
    if (seite == _seite && breite == _breite)
        return;
    _abbrechen();
    // The old image stays until the new one is there when only the turn
    // changed, so that a turned page does not flash white; another page
    // never shows this one's image.
    const bool gleicheSeite = seite && _seite && seite->dokument() == _seite->dokument() &&
                              seite->nummer() == _seite->nummer();
    if (!gleicheSeite)
        _bild = QImage();
    _seite = seite;
    _breite = breite;
    _fehlgeschlagen = false;
    const quint64 nummer = ++_nummer;
    if (auto bild = seiten_vorschau::ausSpeicher(seite, breite)) {
        _bild = *bild;
        emit fertig();
        return;
    }
    if (!seite) {
        _bild = QImage();
        emit fertig();
        return;
    }
    _abbruch = EngineAbbruch();
    zukunft::wennFertig(this, seiten_vorschau::rendern(seite, breite, _abbruch), [this, nummer](QFuture<QImage> f) {
        if (nummer != _nummer)
            return;
        _abbruch.reset();
        try {
            if (f.resultCount() > 0) {
                _bild = f.result();
                _fehlgeschlagen = _bild.isNull();
            } else {
                f.waitForFinished();
            }
        } catch (...) {
            _fehlgeschlagen = true;
        }
        emit fertig();
    });
}

// ---- SeitenVorschau -------------------------------------------------------------

SeitenVorschau::SeitenVorschau(const QuellSeitePtr& seite, int breite, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("seiten_vorschau"));
    connect(&_vorschau, &VorschauBild::fertig, this, qOverload<>(&QWidget::update));
    _vorschau.setzen(seite, breite);
}

void SeitenVorschau::setzeSeite(const QuellSeitePtr& seite, int breite) { _vorschau.setzen(seite, breite); }

void SeitenVorschau::setzeAnmerkungen(QList<AnmerkungPtr> anmerkungen) {
    _anmerkungen = std::move(anmerkungen);
    update();
}

QRectF SeitenVorschau::malen(QPainter& maler, const QRectF& rahmen, const QuellSeitePtr& seite, const QImage& bild,
                             const QList<AnmerkungPtr>& anmerkungen) {
    if (!seite || !(seite->breite() > 0) || !(seite->hoehe() > 0) || rahmen.isEmpty())
        return {};
    const double skala = std::min(rahmen.width() / seite->breite(), rahmen.height() / seite->hoehe());
    const QSizeF groesse(seite->breite() * skala, seite->hoehe() * skala);
    const QRectF ziel(rahmen.center() - QPointF(groesse.width() / 2, groesse.height() / 2), groesse);
    maler.save();
    maler.setRenderHint(QPainter::SmoothPixmapTransform);
    maler.fillRect(ziel, Qt::white);
    if (!bild.isNull())
        maler.drawImage(ziel, bild);
    QColor rand = theme::aktuell().umrissLeise;
    maler.setPen(QPen(rand, 1));
    maler.setBrush(Qt::NoBrush);
    maler.drawRect(ziel.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!anmerkungen.isEmpty()) {
        maler.translate(ziel.topLeft());
        maler.setClipRect(QRectF(QPointF(0, 0), groesse));
        AnmerkungsMaler(anmerkungen, AngezeigteSeite{seite->breite(), seite->hoehe(), seite->drehung()})
            .paint(maler, groesse);
    }
    maler.restore();
    return ziel;
}

void SeitenVorschau::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    malen(p, QRectF(rect()), _vorschau.seite(), _vorschau.bild(), _anmerkungen);
}

}  // namespace velmor
