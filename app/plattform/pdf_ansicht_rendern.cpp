// The viewer's page images: which renders to ask for, what to do with
// them when they come, and painting.
#include "plattform/zukunft.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zeitmarken.h"
#include "plattform/grosse_puffer.h"
#include "plattform/seiten_bildspeicher.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace velmor {

struct PdfAnsicht::Auftrag {
    quint64 nummer = 0;
    int seite = 0;
    bool ausschnitt = false;
    QSize voll;      // pixel size of the whole page at `skala`
    QRect teil;      // the pixels rendered (a part of the page), or the whole page
    double skala = 0;
    quint64 stand = 0;
    EngineAbbruch abbruch;
    std::weak_ptr<AnsichtDokument> dokument;
    QFuture<QImage> bild;
    std::function<std::optional<QImage>()> vorziehen;
    // Taken into the cache (or dropped): the watcher's call comes later
    // when the paint took the image first.
    bool erledigt = false;
};

namespace {

qint64 auftragsSchluessel(int seite, bool ausschnitt) { return qint64(seite) * 2 + (ausschnitt ? 1 : 0); }

// Part of the view around the visible area that is rendered ahead.
constexpr double ausschnittRand = 0.25;

// A whole-page image has at most this many pixels, or twice the view's
// when that is more: beyond, the visible part is rendered on its own. This
// keeps pages rendered ahead cheap at high zoom.
constexpr double vollBildPixel = 4000000;

}  // namespace

double PdfAnsicht::_renderSkalaFuer(const AnsichtSeite& seite, double gewuenscht) const {
    const double s = _einstellungen.renderSkala ? _einstellungen.renderSkala(seite.breite, seite.hoehe, gewuenscht)
                                                : ansicht_geometrie::standardRenderSkala(seite.breite, seite.hoehe,
                                                                                         gewuenscht);
    return (std::isfinite(s) && s > 0) ? s : gewuenscht;
}

void PdfAnsicht::_auftraegeAbbrechen(const std::function<bool(int seite, bool ausschnitt)>& welche) {
    for (auto it = _auftraege.begin(); it != _auftraege.end();) {
        if (welche((*it)->seite, (*it)->ausschnitt)) {
            (*it)->abbruch.abbrechen();
            it = _auftraege.erase(it);
        } else {
            ++it;
        }
    }
}

int PdfAnsicht::laufendeRenders() const { return int(_auftraege.size()); }

void PdfAnsicht::_rendernPlanen() {
    if (!istBereit()) {
        _auftraegeAbbrechen([](int, bool) { return true; });
        return;
    }
    const double dpr = devicePixelRatioF();
    const double gewuenscht = _skala * dpr;
    const QRectF sicht = sichtbaresRechteck();
    const QList<int> sichtbar = _seitenIn(sicht);
    if (_ersteSichtGezeigt && !_geblaettert && sichtbar != _ersteSichtSeiten)
        _geblaettert = true;
    // A bar coming or going beside the view changes its size, not where it
    // stands: that is no move of the user's.
    if (_ersteSichtGezeigt && !_sichtBewegt && (sicht.topLeft() != _ersteSicht || _skala != _ersteSichtSkala))
        _sichtBewegt = true;
    // One view above and below is rendered ahead at normal priority, and at
    // least the page before and the page after the visible ones: a page
    // taller than two views is otherwise not ready when the user pages on.
    QList<int> nah = _seitenIn(sicht.adjusted(0, -sicht.height(), 0, sicht.height()));
    if (!sichtbar.isEmpty()) {
        for (int nachbar : {*std::min_element(sichtbar.begin(), sichtbar.end()) - 1,
                            *std::max_element(sichtbar.begin(), sichtbar.end()) + 1})
            if (nachbar >= 1 && nachbar <= int(_anordnung.rechtecke.size()) && !nah.contains(nachbar))
                nah << nachbar;
    }
    // Visible pages nearest the view's centre first.
    const QPointF mitte = sicht.center();
    std::stable_sort(nah.begin(), nah.end(), [&](int a, int b) {
        const bool va = sichtbar.contains(a), vb = sichtbar.contains(b);
        if (va != vb)
            return va;
        const auto abstand = [&](int s) { return std::abs(_anordnung.rechtecke[s - 1].center().y() - mitte.y()); };
        return abstand(a) < abstand(b);
    });

    QSet<qint64> gewollt;
    _naheSeiten = QSet<int>(nah.begin(), nah.end());
    const QList<AnsichtSeite>& seiten = _dokument->seiten();
    for (int nummer : nah) {
        const AnsichtSeite& seite = seiten[nummer - 1];
        const QRectF r = _anordnung.rechtecke[nummer - 1];
        const bool istSichtbar = sichtbar.contains(nummer);
        // Until the first view is on screen, the engine draws nothing else:
        // a page rendered ahead would hold the next image's memory while
        // the user still waits for the first. Once it is, the pages around
        // wait until the view first moves (scrolled, paged, zoomed or
        // resized), so that a document only read where it opened keeps one
        // view's images.
        if (!istSichtbar && !_sichtBewegt)
            continue;
        const EnginePrioritaet prioritaet = istSichtbar ? EnginePrioritaet::Hoch : EnginePrioritaet::Normal;

        // The whole page, at most at the scale the rule allows.
        const double pixelGrenze = std::max(vollBildPixel, 2.0 * width() * height() * dpr * dpr);
        const double skala = std::min(_renderSkalaFuer(seite, gewuenscht),
                                      std::sqrt(pixelGrenze / std::max(1.0, r.width() * r.height())));
        const QSize voll(std::max(1, int(std::lround(r.width() * skala))),
                         std::max(1, int(std::lround(r.height() * skala))));
        const SeitenBild* bild = _bilder->ansehen(nummer, false);
        const bool passt = bild && bild->bild.size() == voll && bild->stand == _bildStand;
        const qint64 vollSchluessel = auftragsSchluessel(nummer, false);
        if (!passt) {
            auto laufend = _auftraege.constFind(vollSchluessel);
            const bool gleich = laufend != _auftraege.constEnd() && (*laufend)->voll == voll &&
                                (*laufend)->stand == _bildStand;
            if (gleich || (_zoomLaeuft && bild && laufend != _auftraege.constEnd())) {
                gewollt.insert(vollSchluessel);  // keep what is under way
            } else if (!_zoomLaeuft || !bild) {
                _auftragStarten(nummer, false, voll, QRect(QPoint(0, 0), voll), skala, prioritaet);
                gewollt.insert(vollSchluessel);
            }
        }

        // Beyond the rule's scale: the visible part at the full scale. A
        // part left from a higher zoom goes once the zoom has settled.
        if (gewuenscht <= skala * 1.01 && !_zoomLaeuft)
            _bilder->ausschnittEntfernen(nummer);
        if (!istSichtbar || gewuenscht <= skala * 1.01)
            continue;
        const qint64 teilSchluessel = auftragsSchluessel(nummer, true);
        const QSize gross(std::max(1, int(std::lround(r.width() * gewuenscht))),
                          std::max(1, int(std::lround(r.height() * gewuenscht))));
        const QRectF sichtbarerTeil = r.intersected(sicht).translated(-r.topLeft());
        const SeitenBild* teilBild = _bilder->ansehen(nummer, true);
        const bool deckt = teilBild && std::abs(teilBild->skala - gewuenscht) < 1e-9 &&
                           teilBild->stand == _bildStand && teilBild->teil.contains(sichtbarerTeil);
        if (deckt)
            continue;
        auto laufend = _auftraege.constFind(teilSchluessel);
        if (laufend != _auftraege.constEnd() && std::abs((*laufend)->skala - gewuenscht) < 1e-9 &&
            (*laufend)->stand == _bildStand &&
            QRectF((*laufend)->teil).contains(QRectF(sichtbarerTeil.topLeft() * gewuenscht,
                                                     sichtbarerTeil.size() * gewuenscht))) {
            gewollt.insert(teilSchluessel);
            continue;
        }
        if (_zoomLaeuft)
            continue;
        const QRectF mitRand = r.intersected(sicht.adjusted(-sicht.width() * ausschnittRand,
                                                            -sicht.height() * ausschnittRand,
                                                            sicht.width() * ausschnittRand,
                                                            sicht.height() * ausschnittRand))
                                   .translated(-r.topLeft());
        const QRect pixel = QRectF(mitRand.topLeft() * gewuenscht, mitRand.size() * gewuenscht)
                                .toAlignedRect()
                                .intersected(QRect(QPoint(0, 0), gross));
        if (pixel.isEmpty())
            continue;
        _auftragStarten(nummer, true, gross, pixel, gewuenscht, EnginePrioritaet::Hoch);
        gewollt.insert(teilSchluessel);
    }
    _auftraegeAbbrechen([&](int seite, bool ausschnitt) {
        return !gewollt.contains(auftragsSchluessel(seite, ausschnitt));
    });
}

void PdfAnsicht::_auftragStarten(int seite, bool ausschnitt, const QSize& voll, const QRect& teil, double skala,
                                 EnginePrioritaet prioritaet) {
    const qint64 schluessel = auftragsSchluessel(seite, ausschnitt);
    if (auto alt = _auftraege.find(schluessel); alt != _auftraege.end()) {
        (*alt)->abbruch.abbrechen();
        _auftraege.erase(alt);
    }
    auto auftrag = std::make_shared<Auftrag>();
    auftrag->nummer = ++_auftragNummer;
    auftrag->seite = seite;
    auftrag->ausschnitt = ausschnitt;
    auftrag->voll = voll;
    auftrag->teil = teil;
    auftrag->skala = skala;
    auftrag->stand = _bildStand;
    _auftraege.insert(schluessel, auftrag);

    SeitenRenderAnfrage anfrage;
    anfrage.seite = seite;
    anfrage.breite = voll.width();
    anfrage.hoehe = voll.height();
    anfrage.ausschnitt = ausschnitt ? teil : QRect();
    anfrage.ziel = _bilder->nehmen(teil.size());
    _vorratNachfuellen(teil.size());
    // No spare ready: rather than have the engine wait for fresh memory to
    // be mapped in (longer than drawing a page of text), the image of a page
    // long left gives its memory; the cache grows by the spares made beside
    // the engine instead. Failing that, a spare made by the time the engine
    // starts will do.
    if (anfrage.ziel.isNull() && _bilder->vorratFuer(teil.size()) == 0)
        anfrage.ziel = _bilder->abgeben(teil.size(), _naheSeiten);
    if (anfrage.ziel.isNull())
        anfrage.zielNehmen = _bilder->nehmerFuerAndereThreads();
    anfrage.mitAnmerkungen = _einstellungen.anmerkungenZeichnen;
    anfrage.farbFilter = _einstellungen.farbFilter;
    anfrage.prioritaet = prioritaet;
    anfrage.abbruch = auftrag->abbruch;
    auftrag->dokument = _dokument;
    auftrag->bild = _dokument->seiteRendern(std::move(anfrage), &auftrag->vorziehen);
    zukunft::wennFertig(this, auftrag->bild, [this, auftrag](QFuture<QImage>) {
        _auftragFertig(auftrag, std::nullopt, std::nullopt);
    });
}

void PdfAnsicht::_fertigeAuftraegeNehmen(const QList<int>& sichtbar, const QRect& gemalt) {
    for (int seite : sichtbar)
        for (const bool ausschnitt : {false, true}) {
            const auto it = _auftraege.constFind(auftragsSchluessel(seite, ausschnitt));
            if (it == _auftraege.constEnd() || !(*it)->vorziehen)
                continue;
            const std::shared_ptr<Auftrag> auftrag = *it;  // the entry goes
            if (std::optional<QImage> bild = auftrag->vorziehen())
                _auftragFertig(auftrag, std::move(bild), gemalt);
        }
}

void PdfAnsicht::_auftragFertig(const std::shared_ptr<Auftrag>& auftrag, std::optional<QImage> vorgezogen,
                                std::optional<QRect> imMalen) {
    if (std::exchange(auftrag->erledigt, true))
        return;
    const QFuture<QImage> f = auftrag->bild;
    const qint64 schluessel = auftragsSchluessel(auftrag->seite, auftrag->ausschnitt);
    auto it = _auftraege.find(schluessel);
    const bool aktuell = it != _auftraege.end() && *it == auftrag;
    if (aktuell)
        _auftraege.erase(it);
    if (auftrag->dokument.lock() != _dokument || (!vorgezogen && f.resultCount() == 0))
        return;  // another document, cancelled, or failed
    QImage bild;
    if (vorgezogen) {
        bild = std::move(*vorgezogen);
    } else {
        try {
            bild = f.result();
        } catch (const std::exception&) {
            return;
        }
    }
    if (bild.isNull())
        return;
    // An outdated render is still better than the page colour.
    if (!aktuell && _bilder->ansehen(auftrag->seite, auftrag->ausschnitt))
        return;
    SeitenBild eintrag;
    eintrag.bild = std::move(bild);
    eintrag.skala = auftrag->skala;
    eintrag.teil = QRectF(QPointF(auftrag->teil.topLeft()) / auftrag->skala,
                          QSizeF(auftrag->teil.size()) / auftrag->skala);
    eintrag.stand = auftrag->stand;
    // Visible pages keep their images before the pages around them.
    const QList<int> sichtbar = _seitenIn(sichtbaresRechteck());
    _bilder->ablegen(auftrag->seite, auftrag->ausschnitt, std::move(eintrag),
                     QSet<int>(sichtbar.begin(), sichtbar.end()));
    if (!_bilder->ansehen(auftrag->seite, auftrag->ausschnitt))
        return;  // no room beside the visible pages
    const QRect flaeche = seitenRechteckLokal(auftrag->seite).toAlignedRect().adjusted(-8, -8, 8, 8);
    if (imMalen) {
        // The paint under way shows it as far as it reaches; listeners hear
        // of it after.
        if (!imMalen->contains(flaeche))
            update(QRegion(flaeche).subtracted(*imMalen));
        QMetaObject::invokeMethod(
            this, [this, seite = auftrag->seite] { emit bildEingetroffen(seite); }, Qt::QueuedConnection);
        return;
    }
    update(flaeche);
    emit bildEingetroffen(auftrag->seite);
}

void PdfAnsicht::_vorratNachfuellen(const QSize& groesse) {
    // Fresh memory is mapped in page by page as the engine first writes it,
    // and on a virtual machine that costs the engine about as long as the
    // drawing itself. While the image cache grows (every render needs new
    // memory then), the next images are made and touched beside the engine,
    // as many at a time as the pool keeps: touching one takes a pool thread
    // longer than the engine takes to draw a page of text, so one alone
    // falls behind while the user pages. A render that found none when it
    // was asked for takes one that arrived by the time it starts. Not
    // before the user leaves the first view: the open needs no spare, and
    // while the user reads that view the pages around it are rendered
    // ahead already, so spares would only hold memory at rest.
    const qint64 bytes = qint64(groesse.width()) * groesse.height() * 4;
    if (!_geblaettert || bytes < grosse_puffer::abGroesse)
        return;
    // Once the cache holds as many images of this size as it has room for,
    // each new one evicts one whose memory the next render takes: no more
    // spares then, which would only be made and thrown away.
    const qint64 platz = _bilder->grenze() / bytes - _bilder->bilderMit(groesse);
    const int voraus = int(std::clamp<qint64>(platz, 0, SeitenBildSpeicher::vorratMax));
    for (int n = int(_bilder->vorratFuer(groesse) + _vorratUnterwegs.count(groesse)); n < voraus; ++n) {
        _vorratUnterwegs << groesse;
        zukunft::wennFertig(this, QtConcurrent::run([groesse] {
                                QImage bild = grosse_puffer::bild(groesse, QImage::Format_ARGB32);
                                if (bild.isNull())
                                    return bild;
                                uchar* pixel = bild.bits();
                                const qsizetype bytes = bild.sizeInBytes();
                                for (qsizetype i = 0; i < bytes; i += 4096)
                                    pixel[i] = 0;
                                return bild;
                            }),
                            [this, groesse](QFuture<QImage> f) {
                                _vorratUnterwegs.removeOne(groesse);
                                // Taken out of the future, so that the pool holds
                                // the only reference and may hand it on.
                                if (f.resultCount() > 0)
                                    _bilder->vorratAnlegen(f.takeResult());
                            });
    }
}

// ---- painting ----------------------------------------------------------------------

void PdfAnsicht::paintEvent(QPaintEvent* ereignis) {
    QPainter maler(this);
    maler.fillRect(ereignis->rect(), _einstellungen.hintergrund);
    if (!_dokument || !istBereit())
        return;
    const QRectF sicht = sichtbaresRechteck();
    const QRectF bereich = QRectF(ereignis->rect());
    const QList<int> sichtbar = _seitenIn(sicht);
    _fertigeAuftraegeNehmen(sichtbar, ereignis->rect());
    bool alleGemalt = true;
    for (int nummer : sichtbar) {
        const QRectF lokal = seitenRechteckLokal(nummer);
        // A page whose render failed counts as shown: nothing more comes.
        const bool fertig = _bilder->ansehen(nummer, false) || !_auftraege.contains(auftragsSchluessel(nummer, false));
        alleGemalt = alleGemalt && fertig && lokal.toAlignedRect().intersects(ereignis->rect());
        if (!lokal.adjusted(-8, -8, 8, 8).intersects(bereich))
            continue;
        _seiteMalen(maler, _dokument->seiten()[nummer - 1], lokal);
    }
    if (!_ersteSichtGezeigt && alleGemalt && !sichtbar.isEmpty()) {
        // The first view is on screen: what lies around it follows once
        // the window is idle again.
        _ersteSichtGezeigt = true;
        if (zeitmarken::aktiv() && sichtbar.contains(1)) {
            const QByteArray breite =
                "breite=" + QByteArray::number(qRound(seitenRechteckLokal(1).width() * devicePixelRatioF()));
            zeitmarken::melden("seite1", breite.constData());
        }
        _ersteSichtSeiten = sichtbar;
        _ersteSicht = sicht.topLeft();
        _ersteSichtSkala = _skala;
        _hintergrundHalt.reset();
        QMetaObject::invokeMethod(
            this,
            [this] {
                _rendernPlanen();
                emit ersteSichtGemalt();
            },
            Qt::QueuedConnection);
    }
}

void PdfAnsicht::_schattenMalen(QPainter& maler, const QRectF& rechteck) {
    const QColor farbe = _einstellungen.schattenFarbe;
    if (farbe.alpha() == 0)
        return;
    // Drawing the layers with antialiasing costs a scan of every row the
    // page spans, a millisecond and more per page and paint, whatever part
    // of it is on screen; the shadow is the same all along a straight edge,
    // so it is cut from a template instead, on whole pixels as the page's
    // image lies. Pages too small for the template's corners, and screens
    // whose pixel ratio is not whole, are drawn layer by layer.
    const QRect innen(QPoint(int(std::round(rechteck.left())), int(std::round(rechteck.top()))),
                      QPoint(int(std::round(rechteck.right())) - 1, int(std::round(rechteck.bottom())) - 1));
    const double dpr = devicePixelRatioF();
    // How far the uneven part of the shadow (its corners, its blur, its
    // offset) reaches from the page's edge, outwards and inwards.
    const int r = int(std::ceil(_einstellungen.schattenUnschaerfe * 1.5 + _einstellungen.schattenAusdehnung +
                                std::max(std::abs(_einstellungen.schattenVersatz.x()),
                                         std::abs(_einstellungen.schattenVersatz.y())) +
                                2)) +
                  1;
    if (innen.width() < 2 * r + 1 || innen.height() < 2 * r + 1 || dpr != std::round(dpr) || r > 256) {
        _schattenZeichnen(maler, rechteck);
        return;
    }
    const int k = int(dpr);
    const int n = 4 * r + 2;  // the template's side
    if (_schattenVorlage.isNull() || _schattenVorlage.devicePixelRatio() != dpr) {
        _schattenVorlage = QImage(QSize(n, n) * k, QImage::Format_ARGB32_Premultiplied);
        _schattenVorlage.setDevicePixelRatio(dpr);
        _schattenVorlage.fill(Qt::transparent);
        QPainter vorlage(&_schattenVorlage);
        _schattenZeichnen(vorlage, QRectF(r, r, 2 * r + 2, 2 * r + 2));
    }
    const QImage& v = _schattenVorlage;
    const int m = 2 * r;  // a corner's side
    const int mitte = n / 2;
    const int links = innen.left(), oben = innen.top(), rechts = innen.right() + 1, unten = innen.bottom() + 1;
    const auto teil = [&](int x, int y, int w, int h) { return QRect(x * k, y * k, w * k, h * k); };
    maler.drawImage(QRect(links - r, oben - r, m, m), v, teil(0, 0, m, m));
    maler.drawImage(QRect(rechts + r - m, oben - r, m, m), v, teil(n - m, 0, m, m));
    maler.drawImage(QRect(links - r, unten + r - m, m, m), v, teil(0, n - m, m, m));
    maler.drawImage(QRect(rechts + r - m, unten + r - m, m, m), v, teil(n - m, n - m, m, m));
    const int breite = rechts - links - 2 * r, hoehe = unten - oben - 2 * r;
    maler.drawImage(QRect(links + r, oben - r, breite, m), v, teil(mitte, 0, 1, m));
    maler.drawImage(QRect(links + r, unten + r - m, breite, m), v, teil(mitte, n - m, 1, m));
    maler.drawImage(QRect(links - r, oben + r, m, hoehe), v, teil(0, mitte, m, 1));
    maler.drawImage(QRect(rechts + r - m, oben + r, m, hoehe), v, teil(n - m, mitte, m, 1));
}

void PdfAnsicht::_schattenZeichnen(QPainter& maler, const QRectF& rechteck) const {
    const QColor farbe = _einstellungen.schattenFarbe;
    // The blur as a few stacked rectangles: together they reach the
    // shadow's colour in the middle and fade over the blur width.
    const int stufen = std::max(1, int(std::ceil(_einstellungen.schattenUnschaerfe)));
    const double alpha = 1.0 - std::pow(1.0 - farbe.alphaF(), 1.0 / stufen);
    QColor schicht = farbe;
    schicht.setAlphaF(float(alpha));
    const QRectF basis = rechteck.translated(_einstellungen.schattenVersatz)
                             .adjusted(-_einstellungen.schattenAusdehnung, -_einstellungen.schattenAusdehnung,
                                       _einstellungen.schattenAusdehnung, _einstellungen.schattenAusdehnung);
    maler.save();
    // Only the ring around the page: the page covers the rest, and filling
    // whole page areas with blended layers cost more than drawing the page.
    const QRectF aussen = basis.adjusted(-_einstellungen.schattenUnschaerfe, -_einstellungen.schattenUnschaerfe,
                                         _einstellungen.schattenUnschaerfe, _einstellungen.schattenUnschaerfe);
    const QRect innen(QPoint(int(std::ceil(rechteck.left())), int(std::ceil(rechteck.top()))),
                      QPoint(int(std::floor(rechteck.right())) - 1, int(std::floor(rechteck.bottom())) - 1));
    maler.setClipRegion(QRegion(aussen.toAlignedRect()).subtracted(QRegion(innen)), Qt::IntersectClip);
    maler.setPen(Qt::NoPen);
    maler.setBrush(schicht);
    maler.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < stufen; ++i) {
        const double d = _einstellungen.schattenUnschaerfe * (double(i) / stufen - 0.5);
        maler.drawRoundedRect(basis.adjusted(-d, -d, d, d), 2, 2);
    }
    maler.restore();
}

void PdfAnsicht::_seiteMalen(QPainter& maler, const AnsichtSeite& seite, const QRectF& lokal) {
    _schattenMalen(maler, lokal);
    for (const SeitenMaler& m : _einstellungen.hintergrundMaler) {
        maler.save();
        m(maler, lokal, seite);
        maler.restore();
    }
    const SeitenBild* voll = _bilder->holen(seite.nummer, false);
    if (!voll && !_dokument->backgroundOverride()) {
        QColor farbe = _einstellungen.seitenFarbe;
        if (_einstellungen.farbFilter)
            farbe = QColor::fromRgba(ansicht_geometrie::farbeGefiltert(farbe.rgba(), *_einstellungen.farbFilter));
        maler.fillRect(lokal, farbe);
    }
    const double dpr = devicePixelRatioF();
    if (voll) {
        const QSizeF ziel = lokal.size() * dpr;
        if (std::abs(voll->bild.width() - ziel.width()) < 1.0 && std::abs(voll->bild.height() - ziel.height()) < 1.0) {
            // The settled case: pixel for pixel, on whole pixels.
            maler.drawImage(QRectF(QPointF(std::round(lokal.x() * dpr) / dpr, std::round(lokal.y() * dpr) / dpr),
                                   QSizeF(voll->bild.size()) / dpr),
                            voll->bild);
        } else {
            maler.save();
            maler.setRenderHint(QPainter::SmoothPixmapTransform, true);
            maler.drawImage(lokal, voll->bild);
            maler.restore();
        }
    }
    // The sharper part, unless it would be shrunk by more than half (thin
    // lines would vanish; the whole page is good enough then).
    const SeitenBild* teil = _bilder->holen(seite.nummer, true);
    if (teil && (!voll || teil->skala > voll->skala) && teil->skala <= 2 * _skala * dpr) {
        const QRectF ziel(lokal.topLeft() + teil->teil.topLeft() * _skala, teil->teil.size() * _skala);
        maler.save();
        maler.setClipRect(lokal);
        const bool gleich = std::abs(teil->skala - _skala * dpr) < 1e-9;
        maler.setRenderHint(QPainter::SmoothPixmapTransform, !gleich);
        maler.drawImage(ziel, teil->bild);
        maler.restore();
    }
    _auswahlMalen(maler, seite, lokal);
    if (_schwebeLink && _schwebeLink->seite == seite.nummer) {
        QColor blau = QColor::fromRgba(0xFF2196F3);
        blau.setAlphaF(0.12f);
        for (const PdfRechteck& r : _schwebeLink->rechtecke)
            maler.fillRect(ansicht_geometrie::seitenRechteckInRechteck(seite, r, lokal), blau);
    }
    for (const SeitenMaler& m : _einstellungen.seitenMaler) {
        maler.save();
        m(maler, lokal, seite);
        maler.restore();
    }
}

}  // namespace velmor
