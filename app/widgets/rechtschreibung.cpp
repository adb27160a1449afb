/*
 * Finds misspelled and doubled words in text fields with Hunspell, underlines them and offers
 * replacements in the context menu. Attaching a field gives it a highlighter, which keeps the list
 * of errors, and an event filter, which looks up the error at the cursor in that same list. After
 * a pause in typing the highlighter hands a copy of the text to a worker, takes the result back in
 * its own thread and redraws the blocks concerned. Checkers come from one cache for the process,
 * so the worker and the menu may use the same one at once; a mutex therefore guards the Hunspell
 * calls.
 */
#include "widgets/rechtschreibung.h"

#include "l10n/sprache.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QMenu>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <hunspell/hunspell.hxx>
#include <mutex>

namespace velmor {

namespace {

// One Hunspell dictionary behind a mutex. The lock is taken per word, not for a whole text, so a
// menu asking for suggestions gets its turn between two words of a running check.
class HunspellPruefer final : public Rechtschreibpruefer {
public:
    HunspellPruefer(QString tag, const QByteArray& aff, const QByteArray& dic)
        : _tag(std::move(tag)), _h(std::make_unique<Hunspell>(aff.constData(), dic.constData())) {}

    const QString& tag() const override { return _tag; }

    QList<Rechtschreibfehler> pruefen(const QString& text, const std::atomic_bool* abbruch) override;

    QStringList vorschlaege(const QString& wort) override {
        std::vector<std::string> liste;
        {
            std::lock_guard sperre(_m);
            liste = _h->suggest(wort.toStdString());
        }
        QStringList ergebnis;
        for (const std::string& s : liste) {
            // Hunspell may return more than five; the first ones in its own order are kept.
            if (ergebnis.size() == 5)
                break;
            ergebnis << QString::fromStdString(s);
        }
        return ergebnis;
    }

private:
    bool richtig(QStringView wort) {
        // Converted before the lock is taken, so that the mutex is held for the lookup alone.
        const std::string w = wort.toString().toStdString();
        std::lock_guard sperre(_m);
        return _h->spell(w);
    }

    QString _tag;
    std::unique_ptr<Hunspell> _h;
    std::mutex _m;  // Hunspell keeps state between calls
};

// Marks count as part of a word, so an accent stored as a separate combining character doesn't
// split it.
bool wortZeichen(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
// These join a word only when a word character follows: "geht's" is one word, while the hyphen in
// "Vor- und" ends "Vor".
bool verbinder(QChar c) { return c == u'\'' || c == u'\u2019' || c == u'-'; }

// Walks the text once, word by word, so the errors come out sorted and without overlap, which
// highlightBlock() needs for its binary search. In "the the cat" the first word ends at 3 and the
// second spans 4 to 7, giving the repetition {3, 4}: the blank and the second "the".
QList<Rechtschreibfehler> HunspellPruefer::pruefen(const QString& text, const std::atomic_bool* abbruch) {
    QList<Rechtschreibfehler> fehler;
    // Keyed by the exact spelling, since upper and lower case can decide whether a word is
    // correct.
    QHash<QString, bool> gesehen;  // pasted texts repeat their words
    const qsizetype n = text.size();
    qsizetype i = 0;
    // -1 means that there is no previous word yet.
    qsizetype vorEnde = -1;
    QStringView vorWort;
    int zaehler = 0;
    while (i < n) {
        if (!wortZeichen(text[i])) {
            ++i;
            continue;
        }
        // The flag is read at every 256th word, which keeps the check cheap. What was found up to
        // then is still returned, so a caller that cancelled must discard it.
        if (abbruch && (++zaehler & 255) == 0 && abbruch->load(std::memory_order_relaxed))
            break;
        const qsizetype start = i;
        while (i < n && (wortZeichen(text[i]) || (verbinder(text[i]) && i + 1 < n && wortZeichen(text[i + 1]))))
            ++i;
        const QStringView wort = QStringView(text).sliced(start, i - start);
        const bool ziffern = std::any_of(wort.begin(), wort.end(), [](QChar c) { return c.isDigit(); });
        // The same word right after the last, with only blanks between on
        // one line: a slip of typing.
        bool nurBlanks = vorEnde >= 0;
        // With vorEnde at -1 the condition is false from the start, so text[-1] is never read. A
        // line break or punctuation mark between the words also rules out a repetition.
        for (qsizetype k = vorEnde; nurBlanks && k < start; ++k)
            nurBlanks = text[k] == u' ' || text[k] == u'\t';
        // Case is ignored, so "The the" counts. Words with digits are left out here and below, so
        // "10 10" is no error.
        if (nurBlanks && !ziffern && wort.compare(vorWort, Qt::CaseInsensitive) == 0) {
            fehler.append({int(vorEnde), int(i - vorEnde), true});
        } else if (!ziffern && wort.size() > 1) {
            // Single characters are not looked up; each longer word goes to Hunspell once per
            // check, and later occurrences take the stored verdict.
            const QString schluessel = wort.toString();
            auto treffer = gesehen.constFind(schluessel);
            if (treffer == gesehen.constEnd())
                treffer = gesehen.insert(schluessel, richtig(wort));
            if (!*treffer)
                fehler.append({int(start), int(wort.size()), false});
        }
        vorEnde = i;
        vorWort = wort;
    }
    return fehler;
}

// Looks for "de_AT" in all folders first and then for plain "de", so a regional dictionary in a
// later folder wins over a general one in an earlier folder. Returns null when no folder has both
// files of a pair.
std::shared_ptr<Rechtschreibpruefer> laden(const QString& tag) {
    QString datei = tag;
    datei.replace(u'-', u'_');
    const QStringList ordner = {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
                                QStringLiteral("/usr/local/share/hunspell")};
    for (const QString& name : {datei, datei.section(u'_', 0, 0)}) {
        for (const QString& o : ordner) {
            const QString aff = o + u'/' + name + QStringLiteral(".aff");
            const QString dic = o + u'/' + name + QStringLiteral(".dic");
            if (QFile::exists(aff) && QFile::exists(dic))
                return std::make_shared<HunspellPruefer>(tag, QFile::encodeName(aff), QFile::encodeName(dic));
        }
    }
    return nullptr;
}

// The underlines of one field: checks the text on a worker after a short
// pause in typing, keeps the errors in step with edits meanwhile.
class Markierung final : public QSyntaxHighlighter {
public:
    Markierung(QWidget* feld, QTextDocument* dokument, QString tag)
        : QSyntaxHighlighter(dokument), _feld(feld), _tag(std::move(tag)) {
        setObjectName(QStringLiteral("rechtschreibung"));
        _format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        _format.setUnderlineColor(QColor(0xD3, 0x2F, 0x2F));
        _pause.setSingleShot(true);
        _pause.setInterval(300);
        connect(&_pause, &QTimer::timeout, this, &Markierung::_starten);
        connect(dokument, &QTextDocument::contentsChange, this, &Markierung::_geaendert);
        // Text already in the field is checked too, without waiting for a first edit.
        _pause.start();
    }

    // A check still running stops at its next look at the flag. It holds its own copies of the
    // text and the flag, so it can outlast this object.
    ~Markierung() override {
        if (_abbruch)
            _abbruch->store(true);
    }

    const QList<Rechtschreibfehler>& fehler() const { return _fehler; }
    // Without a fixed tag the interface language is asked for on each call, not remembered from
    // the time of attaching.
    QString tag() const { return _tag.isEmpty() ? rechtschreibung::tagFuer(Sprache::aktiv()) : _tag; }


protected:
    // Errors carry document positions, formats positions within the block: in a block starting at
    // 20 the error {23, 4} is formatted from 3 for 4 characters. The search skips errors ending at
    // or before the block, and the clamping cuts off whatever reaches beyond it.
    void highlightBlock(const QString& text) override {
        const int anfang = currentBlock().position();
        const int ende = anfang + int(text.size());
        auto it = std::lower_bound(_fehler.cbegin(), _fehler.cend(), anfang,
                                   [](const Rechtschreibfehler& f, int pos) { return f.start + f.laenge <= pos; });
        for (; it != _fehler.cend() && it->start < ende; ++it) {
            const int s = std::max(it->start, anfang);
            const int e = std::min(it->start + it->laenge, ende);
            if (e > s)
                setFormat(s - anfang, e - s, _format);
        }
    }

private:
    // Keeps the underlines roughly right until the next check. An error touching the edit is
    // dropped, even at its edge, because typing there changes the word: with one character
    // inserted at 5, {0, 5} and {5, 3} go, while {6, 3} becomes {7, 3}.
    void _geaendert(int pos, int entfernt, int hinzu) {
        if (entfernt == 0 && hinzu == 0)
            return;
        // Errors in the edited stretch go; those after it move along.
        QList<Rechtschreibfehler> neu;
        neu.reserve(_fehler.size());
        for (Rechtschreibfehler f : std::as_const(_fehler)) {
            if (f.start + f.laenge < pos) {
                neu << f;
            } else if (f.start > pos + entfernt) {
                f.start += hinzu - entfernt;
                neu << f;
            }
        }
        _fehler = neu;
        // The running check works on positions of the old text, so its result must not be taken
        // over.
        if (_abbruch)
            _abbruch->store(true);
        // Starting a running timer begins its interval anew, so the check comes 300 ms after the
        // last change.
        _pause.start();
    }

    // Each run gets its own flag, which serves both to cancel it and to tell it from later runs.
    void _starten() {
        auto abbruch = std::make_shared<std::atomic_bool>(false);
        _abbruch = abbruch;
        // Copied here because the worker must not touch the document. Plain text has one character
        // per document position, with line breaks for block ends, so the errors' positions fit the
        // document unchanged.
        const QString text = document()->toPlainText();
        const QString t = tag();
        auto* waechter = new QFutureWatcher<QList<Rechtschreibfehler>>(this);
        connect(waechter, &QFutureWatcherBase::finished, this, [this, waechter, abbruch] {
            waechter->deleteLater();
            // Discards the result if an edit cancelled the run or a newer run has replaced it.
            if (abbruch->load() || _abbruch != abbruch)
                return;
            _abbruch.reset();
            _uebernehmen(waechter->result());
        });
        // The watcher gets its future after the connection is made, so even a check that finishes
        // at once is noticed.
        waechter->setFuture(QtConcurrent::run([text, t, abbruch]() -> QList<Rechtschreibfehler> {
            // Fetched on the worker because the first request for a language reads the dictionary
            // files.
            const std::shared_ptr<Rechtschreibpruefer> p = rechtschreibung::pruefer(t);
            if (!p || text.trimmed().isEmpty())
                return {};
            return p->pruefen(text, abbruch.get());
        }));
    }

    // Blocks of the old errors are drawn again as well as those of the new, or underlines of
    // corrected words would remain. The new list must be in place before drawing, since
    // highlightBlock() reads it.
    void _uebernehmen(const QList<Rechtschreibfehler>& neu) {
        // Only the blocks whose underlines change are laid out again, a
        // slice at a time, so that a long text never holds up the window.
        const auto merken = [this](const QList<Rechtschreibfehler>& liste) {
            for (const Rechtschreibfehler& f : liste)
                _offen.insert(document()->findBlock(f.start).blockNumber());
        };
        merken(_fehler);
        merken(neu);
        _fehler = neu;
        _weiterZeichnen();
    }

    // Draws for about 20 ms, then goes back to the event loop and continues from there. At least
    // the clock is checked between blocks, so one very long block can still exceed the slice.
    void _weiterZeichnen() {
        const auto start = std::chrono::steady_clock::now();
        while (!_offen.isEmpty() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20)) {
            const int b = *_offen.begin();
            _offen.erase(_offen.begin());
            const QTextBlock block = document()->findBlockByNumber(b);
            // The text may have become shorter between two slices, leaving numbers without a
            // block.
            if (block.isValid())
                rehighlightBlock(block);
        }
        if (!_offen.isEmpty())
            QTimer::singleShot(0, this, &Markierung::_weiterZeichnen);
    }

    QPointer<QWidget> _feld;
    QString _tag;
    QTextCharFormat _format;
    QTimer _pause;
    // Sorted by position; _geaendert() preserves that order.
    QList<Rechtschreibfehler> _fehler;
    // The flag of the latest run; null before the first one and after a result was taken over.
    std::shared_ptr<std::atomic_bool> _abbruch;
    QSet<int> _offen;  // blocks still to be drawn again
};

// Replaces the field's context menu by the standard one with suggestions in front. It is a child
// of the field, so it doesn't outlive it.
template <typename Feld>
class MenueFilter final : public QObject {
public:
    MenueFilter(Feld* feld, Markierung* markierung) : QObject(feld), _feld(feld), _markierung(markierung) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu)
            return false;
        auto* ce = static_cast<QContextMenuEvent*>(e);
        // A menu opened by key belongs at the text cursor, wherever the mouse happens to be.
        const QPoint imFeld = ce->reason() == QContextMenuEvent::Keyboard
                                  ? _feld->cursorRect().center()
                                  : _feld->viewport()->mapFromGlobal(ce->globalPos());
        // A click moves the cursor to the word under the mouse, because the error is looked up at
        // the cursor. An existing selection stays, so that it can still be copied or cut.
        if (ce->reason() != QContextMenuEvent::Keyboard && !_feld->textCursor().hasSelection())
            _feld->setTextCursor(_feld->cursorForPosition(imFeld));
        QMenu* menue = _feld->createStandardContextMenu(imFeld);
        menue->setObjectName(QStringLiteral("rechtschreib_menue"));
        // popup() returns at once, so the menu has to delete itself when it closes.
        menue->setAttribute(Qt::WA_DeleteOnClose);
        rechtschreibMenue(menue);
        menue->popup(_feld->viewport()->mapToGlobal(imFeld));
        return true;
    }

private:
    void rechtschreibMenue(QMenu* menue) {
        const int cursor = _feld->textCursor().position();
        const QList<Rechtschreibfehler>& fehler = _markierung->fehler();
        const auto it = std::find_if(fehler.cbegin(), fehler.cend(), [cursor](const Rechtschreibfehler& f) {
            // Both ends count: {4, 3} is found with the cursor anywhere from 4 to 7. Of two
            // adjoining errors the earlier one is taken.
            return cursor >= f.start && cursor <= f.start + f.laenge;
        });
        if (it == fehler.cend())
            return;
        const std::shared_ptr<Rechtschreibpruefer> p = rechtschreibung::pruefer(_markierung->tag());
        if (!p)
            return;
        // A copy, since the list can be replaced while the menu is open.
        const Rechtschreibfehler f = *it;
        const QStringList vorschlaege = rechtschreibung::vorschlaegeFuer(*p, _feld->toPlainText(), f);
        // Taken before anything is inserted: putting every suggestion before this same action
        // keeps them in Hunspell's order.
        QAction* erste = menue->actions().value(0);
        for (const QString& v : vorschlaege) {
            auto* a = new QAction(v.isEmpty() ? QStringLiteral("—") : v, menue);
            QFont schrift = a->font();
            schrift.setBold(true);
            a->setFont(schrift);
            QPointer<Feld> feld(_feld);
            connect(a, &QAction::triggered, a, [feld, f, v] {
                if (!feld)
                    return;
                QTextCursor c(feld->document());
                c.setPosition(f.start);
                // characterCount() includes the final block end, so the last position a cursor can
                // take is one less.
                c.setPosition(std::min(f.start + f.laenge, feld->document()->characterCount() - 1),
                              QTextCursor::KeepAnchor);
                // Replaces the selected word; the empty text of a repetition simply deletes the
                // selection.
                c.insertText(v);
                feld->setTextCursor(c);
            });
            menue->insertAction(erste, a);
        }
        if (!vorschlaege.isEmpty() && erste)
            menue->insertSeparator(erste);
    }

    Feld* _feld;
    Markierung* _markierung;
};

template <typename Feld>
void anschliessenAn(Feld* feld, const QString& tag) {
    // A field that is already attached is left as it is, even when the new call names another tag.
    if (!feld || feld->template findChild<Markierung*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* m = new Markierung(feld, feld->document(), tag);
    // The highlighter starts as a child of the document. As a child of the field it is found by
    // the test above and by fehlerIn().
    m->setParent(feld);
    auto* filter = new MenueFilter<Feld>(feld, m);
    // The menu event can reach either the field or its viewport, so both are watched.
    feld->installEventFilter(filter);
    feld->viewport()->installEventFilter(filter);
}

}  // namespace

namespace rechtschreibung {

// With a country the case is normalised, "DE" and "at" giving "de-AT"; without one, a code missing
// from the table comes back unchanged.
QString tagFuer(const QString& sprache, const QString& land) {
    if (!land.isEmpty())
        return sprache.toLower() + u'-' + land.toUpper();
    static const QHash<QString, QString> tabelle = {
        {QStringLiteral("de"), QStringLiteral("de-DE")}, {QStringLiteral("en"), QStringLiteral("en-US")},
        {QStringLiteral("es"), QStringLiteral("es-ES")}, {QStringLiteral("fr"), QStringLiteral("fr-FR")},
        {QStringLiteral("it"), QStringLiteral("it-IT")}, {QStringLiteral("pt"), QStringLiteral("pt-PT")},
        {QStringLiteral("tr"), QStringLiteral("tr-TR")}};
    return tabelle.value(sprache, sprache);
}

// The lock is held while a dictionary loads, so two threads asking for the same tag don't load it
// twice. Since null is stored too, a dictionary installed later is not noticed for a tag already
// tried.
std::shared_ptr<Rechtschreibpruefer> pruefer(const QString& tag) {
    static QMutex sperre;
    static QHash<QString, std::shared_ptr<Rechtschreibpruefer>> zwischenspeicher;
    const auto holen = [](const QString& t) {
        QMutexLocker l(&sperre);
        auto it = zwischenspeicher.constFind(t);
        if (it == zwischenspeicher.constEnd())
            it = zwischenspeicher.insert(t, laden(t));
        return *it;
    };
    // The lock is released between the two calls; nesting them would deadlock, as the mutex is not
    // recursive.
    std::shared_ptr<Rechtschreibpruefer> p = holen(tag);
    return p ? p : holen(QStringLiteral("de-DE"));
}

QStringList vorschlaegeFuer(Rechtschreibpruefer& pruefer, const QString& text, const Rechtschreibfehler& fehler) {
    if (fehler.wiederholung)
        return {QString()};
    // The error may come from a longer text than the one given; a range outside it yields no
    // suggestions.
    if (fehler.start < 0 || fehler.laenge <= 0 || fehler.start + fehler.laenge > text.size())
        return {};
    return pruefer.vorschlaege(text.mid(fehler.start, fehler.laenge));
}

void anschliessen(QTextEdit* feld, const QString& tag) { anschliessenAn(feld, tag); }
void anschliessen(QPlainTextEdit* feld, const QString& tag) { anschliessenAn(feld, tag); }

QList<Rechtschreibfehler> fehlerIn(QWidget* feld) {
    const auto* m = feld ? feld->findChild<Markierung*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return m ? m->fehler() : QList<Rechtschreibfehler>();
}

}  // namespace rechtschreibung
}  // namespace velmor
