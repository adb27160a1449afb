/*
 * Renders page thumbnails through the engine, keeps finished images in a bounded store, and paints
 * them with their annotations. VorschauBild looks in the store first and otherwise starts a series
 * of attempts through the replaceable services. _versuch then shows the result, waits and tries
 * again, or gives up. Each new series raises _generation, and late callbacks compare their number
 * with it, so an outdated result cannot replace a newer one. The signal fertig tells the owner to
 * read the image and the failure state again. The store, the services and the counter have no
 * locks and must stay on one thread.
 */
#include "widgets/seiten_vorschau.h"

#include "plattform/ansicht_engine.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/symbole.h"
#include "widgets/anmerkungs_maler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPromise>
#include <QTimer>
#include <QToolButton>
#include <QHash>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <list>

namespace velmor {

namespace seiten_vorschau {

namespace {

// The turn and the width belong to the key, so a turned page or another size is an entry of its
// own.
struct Schluessel {
    qint64 handle = 0;
    int nummer = 0;
    int drehung = 0;
    int breite = 0;
    bool operator==(const Schluessel&) const = default;
};

size_t qHash(const Schluessel& s, size_t seed = 0) {
    // Page, turn and width are packed into one number: page 3, turn 1, width 240 give 12288 ^ 1024
    // ^ 240 = 13552. Widths from 1024 up reach into the turn's bits, which costs a collision at
    // most, since operator== decides.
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
        // splice moves the node to the front without copying the image, and the iterators held in
        // _index stay valid.
        _liste.splice(_liste.begin(), _liste, *it);
        return _liste.front().second;
    }
    void ablegen(const Schluessel& s, const QImage& bild) {
        // A null image is a failed render; unsaved, it leaves the next request free to render
        // again.
        if (bild.isNull())
            return;
        if (const auto it = _index.find(s); it != _index.end()) {
            // The old size is taken off before the entry goes, or _belegt would drift away from
            // what the list holds.
            _belegt -= (*it)->second.sizeInBytes();
            _liste.erase(*it);
            _index.erase(it);
        }
        _liste.emplace_front(s, bild);
        _index.insert(s, _liste.begin());
        _belegt += bild.sizeInBytes();
        // The newest image stays even if it alone exceeds the limit, so the loop never removes
        // what was just stored.
        while (_belegt > speicherGrenze && _liste.size() > 1) {
            _belegt -= _liste.back().second.sizeInBytes();
            // The key is read from the last node, so the index entry goes before the node does.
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

// A hit also counts as a use and moves the image to the front of the store.
std::optional<QImage> ausSpeicher(const QuellSeitePtr& seite, int breite) {
    if (!seite || !seite->dokument())
        return std::nullopt;
    return speicher().holen(schluesselVon(seite, breite));
}

namespace {

QFuture<QImage> rendernAus(const QuellSeitePtr& seite, int breite, bool mitAnmerkungen, bool ausKopie,
                           EngineAuftrag wie) {
    // Written as !(x > 0) so that a NaN size is refused as well; without this check the height
    // below would divide by zero.
    if (!seite || !seite->dokument() || breite <= 0 || !(seite->breite() > 0) || !(seite->hoehe() > 0))
        return QtFuture::makeReadyFuture(QImage());
    // Page numbers start at 1, the engine's index at 0.
    const int index = seite->nummer() - 1;
    const QList<QuellDokument::Mass>& masse = seite->dokument()->masse();
    // If the document has no entry for the page, its own turn is used, which leaves no extra turn
    // to apply.
    const int dateiDrehung = index >= 0 && index < masse.size() ? masse[index].drehung : seite->drehung();
    // The engine renders the page as the file turns it; the user's turn on
    // top of that is applied to the finished image.
    const int zusatz = ((seite->drehung() - dateiDrehung) % 4 + 4) % 4;
    // The height follows the displayed proportions: width 240 for a page of 595 × 842 gives 340.
    const int hoehe = std::max(1, static_cast<int>(std::lround(breite * seite->hoehe() / seite->breite())));
    ansicht_engine::RenderAuftrag auftrag;
    auftrag.handle = seite->dokument()->handle();
    auftrag.index = index;
    // For an odd number of quarter turns the engine gets the sides swapped: a wanted 240 × 340 is
    // rendered as 340 × 240 and has the right size after turning.
    auftrag.vollBreite = zusatz % 2 ? hoehe : breite;
    auftrag.vollHoehe = zusatz % 2 ? breite : hoehe;
    auftrag.hintergrund = 0xFFFFFFFFu;
    auftrag.mitAnmerkungen = mitAnmerkungen;
    auftrag.ausKopie = ausKopie;
    // The job runs later, so it captures plain values and not the page.
    return EngineArbeiter::instanz().ausfuehren(
        [auftrag, zusatz]() {
            QImage bild = ansicht_engine::rendern(auftrag);
            if (!bild.isNull() && zusatz != 0)
                bild = bild.transformed(QTransform().rotate(90.0 * zusatz));
            return bild;
        },
        std::move(wie));
}

}  // namespace

// Neither reads nor fills the store, so an image with annotations never ends up among the
// thumbnails.
QFuture<QImage> seiteRendern(const QuellSeitePtr& seite, int breite, bool mitAnmerkungen, EngineAuftrag wie) {
    // Handed to the window's thread, where callers attach to it: then() on
    // the engine's future could meet the moment the job finishes.
    return zukunft::hierFertig(rendernAus(seite, breite, mitAnmerkungen, false, std::move(wie)));
}

// Renders even if the store has the image; a caller that would accept a stored one asks
// ausSpeicher first.
QFuture<QImage> rendern(const QuellSeitePtr& seite, int breite, std::optional<EngineAbbruch> abbruch) {
    // Checked here as well as in rendernAus, because building the key already dereferences the
    // page and its document.
    if (!seite || !seite->dokument() || breite <= 0 || !(seite->breite() > 0) || !(seite->hoehe() > 0))
        return QtFuture::makeReadyFuture(QImage());
    // Taken before the job starts, so the image is filed under the turn and width it was rendered
    // for.
    const Schluessel schluessel = schluesselVon(seite, breite);
    EngineAuftrag wie(EnginePrioritaet::Niedrig);
    wie.abbruch = std::move(abbruch);
    // From the document's thumbnail copy: what the pages parse for their
    // thumbnails goes once the engine idles.
    return zukunft::danach(rendernAus(seite, breite, false, true, std::move(wie)), [schluessel](QImage bild) {
        speicher().ablegen(schluessel, bild);
        return bild;
    });
}

void speicherLeeren() { speicher().leeren(); }


// ---- services ------------------------------------------------------------------

bool ganzWeiss(const uchar* daten, qsizetype laenge) {
    // No data counts as white.
    if (!daten)
        return true;
    // QImage aligns its lines to 32 bits, so image data takes this branch; the byte loop below
    // serves other lengths.
    if (laenge % 4 == 0) {
        // Whole words at a time: a thumbnail is some 200 000 of them.
        for (qsizetype i = 0; i < laenge; i += 4) {
            quint32 wort;
            // memcpy reads the word without asking for an aligned address.
            std::memcpy(&wort, daten + i, 4);
            if (wort != 0xFFFFFFFFu)
                return false;
        }
        return true;
    }
    for (qsizetype i = 0; i < laenge; ++i)
        if (daten[i] != 255)
            return false;
    return true;
}

// Builds the services that VorschauBild works through. Failures of einmal arrive as a Versuch
// without an image but with a reason, so _versuch need not catch exceptions for them.
Dienste standardDienste() {
    Dienste d;
    d.einmal = [](const QuellSeitePtr& seite, int breite, EngineAbbruch abbruch) -> QFuture<Versuch> {
        if (!seite || !(seite->breite() > 0) || !(seite->hoehe() > 0))
            return QtFuture::makeReadyFuture(Versuch{{},
                                                     // untranslated: debug output only
                                                     QStringLiteral("Seitengröße %1 × %2")
                                                         .arg(seite ? seite->breite() : 0)
                                                         .arg(seite ? seite->hoehe() : 0),
                                                     false});
        // Shared with the callback, because the promise has to live on after this function has
        // returned.
        auto versprechen = std::make_shared<QPromise<Versuch>>();
        versprechen->start();
        QFuture<Versuch> f = versprechen->future();
        zukunft::wennFertig(nullptr, rendern(seite, breite, std::move(abbruch)), [versprechen](QFuture<QImage> r) {
            Versuch v;
            try {
                // No result means either an exception or a cancelled job. Waiting rethrows the
                // exception; if nothing is thrown, the job was cancelled.
                if (r.resultCount() > 0) {
                    v.bild = r.result();
                } else {
                    r.waitForFinished();  // a failure is thrown here
                    v.grund = QStringLiteral("abgebrochen");
                }
            } catch (const std::exception& fehler) {
                v.grund = QString::fromUtf8(fehler.what());
            } catch (...) {
                // untranslated: reasons and diagnostics go to the debug output only
                v.grund = QStringLiteral("unbekannter Fehler");
            }
            // Whether the picture is blank is asked only of a real image; a null one without a
            // reason gets one here for the debug output.
            if (!v.bild.isNull())
                v.leer = ganzWeiss(v.bild.constBits(), v.bild.sizeInBytes());
            else if (v.grund.isEmpty())
                // untranslated: reasons and diagnostics go to the debug output only
                v.grund = QStringLiteral("Renderer gab kein Bild zurück");
            versprechen->addResult(std::move(v));
            versprechen->finish();
        });
        return f;
    };
    d.hatText = [](const QuellSeitePtr& seite) -> QFuture<bool> {
        if (!seite || !seite->dokument())
            return QtFuture::makeReadyFuture(false);
        const int index = seite->nummer() - 1;
        return EngineArbeiter::instanz()
            .mitDokument(
                seite->dokument()->handle(),
                [index](FPDF_DOCUMENT dokument) {
                    // Text made of white space alone counts as none.
                    return !ansicht_engine::seitenText(dokument, index).text.trimmed().isEmpty();
                },
                EnginePrioritaet::Niedrig);
    };
    d.geschlossen = [](const QuellSeitePtr& seite) {
        // A missing page or document counts as closed too, which ends the attempts.
        return !seite || !seite->dokument() || !EngineArbeiter::instanz().istOffen(seite->dokument()->handle());
    };
    d.warten = [](int ms) -> QFuture<void> {
        auto versprechen = std::make_shared<QPromise<void>>();
        versprechen->start();
        QFuture<void> f = versprechen->future();
        // A timer finishes the promise, so the wait does not block the thread.
        QTimer::singleShot(ms, QCoreApplication::instance(), [versprechen] { versprechen->finish(); });
        return f;
    };
    return d;
}

namespace {

Dienste& dienste() {
    static Dienste d = standardDienste();
    return d;
}

}  // namespace

// Passing nothing brings the standard services back.
void setzeDienste(std::optional<Dienste> neu) { dienste() = neu ? std::move(*neu) : standardDienste(); }

}  // namespace seiten_vorschau

// ---- VorschauBild ---------------------------------------------------------------

VorschauBild::VorschauBild(QObject* parent) : QObject(parent) {}

VorschauBild::~VorschauBild() {
    // Raised before the job is cancelled, so a callback that still runs finds itself outdated.
    ++_generation;
    _abbrechen();
}

void VorschauBild::_abbrechen() {
    if (_abbruch)
        _abbruch->abbrechen();
    // Emptied after use; each attempt sets up its own abort handle.
    _abbruch.reset();
}

void VorschauBild::setzen(const QuellSeitePtr& seite, int breite) {
    // The same page object at the same width is no change: nothing is rendered and fertig is not
    // sent.
    if (seite == _seite && breite == _breite)
        return;
    // The old image stays until the new one is there when only the turn
    // changed, so that a turned page does not flash white; another page
    // never shows this one's image.
    const bool gleicheSeite = seite && _seite && seite->dokument() == _seite->dokument() &&
                              seite->nummer() == _seite->nummer();
    if (!gleicheSeite)
        _bild = QImage();
    _seite = seite;
    _breite = breite;
    if (auto bild = seiten_vorschau::ausSpeicher(seite, breite)) {
        // A series still running for the previous page must not replace the stored image later.
        ++_generation;
        _abbrechen();
        _fehlgeschlagen = false;
        _bild = *bild;
        emit fertig();
        return;
    }
    if (!seite) {
        ++_generation;
        _abbrechen();
        _fehlgeschlagen = false;
        _bild = QImage();
        emit fertig();
        return;
    }
    _rendern();
}

void VorschauBild::neuLaden() {
    if (!_seite)
        return;
    _fehlgeschlagen = false;
    // Sent before the new series starts, so the owner takes the failure display away at once and
    // not only when an image arrives.
    emit fertig();
    _rendern();
}

void VorschauBild::_rendern() {
    // The new number comes first, then the old job is cancelled: whatever it still delivers
    // belongs to an older series.
    const quint64 generation = ++_generation;
    _abbrechen();
    // One repeat for a blank image is allowed in each series.
    _leerWiederholt = false;
    _versuch(generation, 0);
}

void VorschauBild::_protokoll(const QString& text) const {
    qDebug().noquote() << QStringLiteral("Velmor Vorschau Seite %1: %2").arg(_seite ? _seite->nummer() : 0).arg(text);
}

// Goes on only if no newer series has started during the wait.
void VorschauBild::_warten(quint64 generation, int ms, std::function<void()> weiter) {
    zukunft::wennFertig(this, seiten_vorschau::dienste().warten(ms),
                        [this, generation, weiter = std::move(weiter)](QFuture<void>) {
                            if (generation == _generation)
                                weiter();
                        });
}

void VorschauBild::_versuch(quint64 generation, int nummer) {
    // The callbacks keep this page, so their later questions concern the page that was rendered.
    const QuellSeitePtr seite = _seite;
    _abbruch = EngineAbbruch();
    auto f = seiten_vorschau::dienste().einmal(seite, _breite, *_abbruch);
    zukunft::wennFertig(this, f, [this, generation, nummer, seite](QFuture<seiten_vorschau::Versuch> f) {
        // A later series (another page, a reload) owns the thumbnail now:
        // this result is let go with the future.
        if (generation != _generation)
            return;
        // Only after the check above: an outdated callback would otherwise discard the abort
        // handle of the newer series.
        _abbruch.reset();
        seiten_vorschau::Versuch v;
        if (f.isValid() && f.resultCount() > 0)
            v = f.takeResult();
        else
            // untranslated: reasons and diagnostics go to the debug output only
            v.grund = QStringLiteral("kein Ergebnis");
        if (!v.bild.isNull()) {
            // A blank image may be right or a failed render, so the page's text decides. After one
            // repeat in the series a blank image is accepted as it is.
            if (v.leer && !_leerWiederholt) {
                _leerWiederholt = true;
                QImage leer = std::move(v.bild);
                zukunft::wennFertig(this, seiten_vorschau::dienste().hatText(seite),
                                    [this, generation, nummer, leer = std::move(leer)](QFuture<bool> t) mutable {
                                        if (generation != _generation)
                                            return;
                                        // A page whose text cannot be read counts as
                                        // one without text.
                                        bool text = false;
                                        try {
                                            // result() rethrows a failure of the text job, hence
                                            // the try block.
                                            text = t.resultCount() > 0 && t.result();
                                        } catch (...) {
                                        }
                                        if (!text) {
                                            _zeigen(std::move(leer));
                                            return;
                                        }
                                        // untranslated: reasons and diagnostics go to the debug output only
                                        _protokoll(QStringLiteral("Bild ganz leer, Seite hat Text, neuer Versuch"));
                                        // Frees the blank image now, not after the wait.
                                        leer = QImage();
                                        // Tried again with the same number, so the repeat for a
                                        // blank image does not use up one of the counted attempts.
                                        _warten(generation, seiten_vorschau::leerWarten,
                                                [this, generation, nummer] { _versuch(generation, nummer); });
                                    });
                return;
            }
            _zeigen(std::move(v.bild));
            return;
        }
        const bool geschlossen = seiten_vorschau::dienste().geschlossen(seite);
        // The first attempt has number 0 and each wait allows one more, so three waits would mean
        // four attempts. The check also keeps the index into wartezeiten below in range.
        if (geschlossen || nummer >= int(seiten_vorschau::wartezeiten.size())) {
            if (geschlossen)
                // untranslated: reasons and diagnostics go to the debug output only
                _protokoll(QStringLiteral("Dokument geschlossen"));
            else
                // untranslated: reasons and diagnostics go to the debug output only
                _protokoll(QStringLiteral("aufgegeben nach %1 Versuchen: %2").arg(nummer + 1).arg(v.grund));
            // An image kept from before, such as the page prior to a turn, stays in view and no
            // failure is reported. A closed document ends the series silently too.
            if (_bild.isNull() && !geschlossen) {
                _fehlgeschlagen = true;
                emit fertig();
            }
            return;
        }
        _protokoll(QStringLiteral("Versuch %1: %2").arg(nummer + 1).arg(v.grund));
        _warten(generation, seiten_vorschau::wartezeiten[nummer],
                [this, generation, nummer] { _versuch(generation, nummer + 1); });
    });
}

void VorschauBild::_zeigen(QImage bild) {
    // Image and flag are set before the signal, because the slots read both.
    _bild = std::move(bild);
    _fehlgeschlagen = false;
    emit fertig();
}

// ---- SeitenVorschau -------------------------------------------------------------

SeitenVorschau::SeitenVorschau(const QuellSeitePtr& seite, int breite, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("seiten_vorschau"));
    // Connected before setzen, which sends fertig from inside the call when the store has the
    // image.
    connect(&_vorschau, &VorschauBild::fertig, this, [this] {
        _knopfZeigen();
        update();
    });
    _vorschau.setzen(seite, breite);
    _knopfZeigen();
}

void SeitenVorschau::_knopfZeigen() {
    if (!_vorschau.fehlgeschlagen()) {
        if (_neuLaden)
            _neuLaden->hide();
        return;
    }
    // The button is made at the first failure and afterwards only hidden and shown.
    if (!_neuLaden) {
        _neuLaden = new QToolButton(this);
        _neuLaden->setObjectName(QStringLiteral("vorschau_neu_laden"));
        _neuLaden->setAutoRaise(true);
        _neuLaden->setIconSize(QSize(20, 20));
        _neuLaden->setFixedSize(32, 32);
        connect(_neuLaden, &QToolButton::clicked, this, [this] { _vorschau.neuLaden(); });
    }
    _neuLaden->setIcon(symbole::icon(Symbol::neuLaden, QColor(0x5F, 0x63, 0x68)));
    _neuLaden->setToolTip(sprache::tr("Vorschau neu laden"));
    _neuLaden->move((width() - _neuLaden->width()) / 2, (height() - _neuLaden->height()) / 2);
    _neuLaden->show();
    _neuLaden->raise();
}

void SeitenVorschau::resizeEvent(QResizeEvent*) {
    // _knopfZeigen centres the button only when it runs, so a later change of size has to move it
    // as well.
    if (_neuLaden)
        _neuLaden->move((width() - _neuLaden->width()) / 2, (height() - _neuLaden->height()) / 2);
}

void SeitenVorschau::setzeSeite(const QuellSeitePtr& seite, int breite) { _vorschau.setzen(seite, breite); }

void SeitenVorschau::setzeAnmerkungen(QList<AnmerkungPtr> anmerkungen) {
    _anmerkungen = std::move(anmerkungen);
    update();
}

// Paints a page fitted and centred into a frame and returns the rectangle it fills, or an empty
// one if nothing was drawn. It is static, so the grid's tiles and its drag image use it without a
// widget of this class.
QRectF SeitenVorschau::malen(QPainter& maler, const QRectF& rahmen, const QuellSeitePtr& seite, const QImage& bild,
                             const QList<AnmerkungPtr>& anmerkungen) {
    if (!seite || !(seite->breite() > 0) || !(seite->hoehe() > 0) || rahmen.isEmpty())
        return {};
    // The smaller factor lets the whole page fit: 595 × 842 in a frame of 110 × 160 is scaled by
    // 0.185 to about 110 × 156.
    const double skala = std::min(rahmen.width() / seite->breite(), rahmen.height() / seite->hoehe());
    const QSizeF groesse(seite->breite() * skala, seite->hoehe() * skala);
    const QRectF ziel(rahmen.center() - QPointF(groesse.width() / 2, groesse.height() / 2), groesse);
    maler.save();
    maler.setRenderHint(QPainter::SmoothPixmapTransform);
    // The sheet is white from the start, so a page without its image yet still shows as paper.
    maler.fillRect(ziel, Qt::white);
    if (!bild.isNull())
        maler.drawImage(ziel, bild);
    QColor rand = theme::aktuell().umrissLeise;
    maler.setPen(QPen(rand, 1));
    maler.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, so the one-pixel line lies inside the page's rectangle.
    maler.drawRect(ziel.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!anmerkungen.isEmpty()) {
        // Annotations are painted from the page's top left corner and clipped to the page, so that
        // one reaching over the edge does not spill into the frame. restore() takes back the shift
        // and the clip for the caller.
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
