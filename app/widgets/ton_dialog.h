#pragma once
// The two dialogs of sound comments: recording one, with a level meter and
// a description, and playing one back, with its progress and a way to keep
// the recording as a WAV file.
//
// Element keys: recording — ton_aufnahme (the dialog), ton_dauer,
// ton_pegel, ton_start, ton_stopp, ton_anhoeren, ton_neu, ton_fehler,
// ton_beschreibung, ton_abbrechen, ton_uebernehmen; playback —
// ton_wiedergabe (the dialog), ton_text, ton_spielen, ton_fortschritt,
// ton_zeit, ton_fehler, ton_speichern, ton_schliessen.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace velmor {

// A finished sound recording: the comment typed with it (may be empty) and
// the recording as a WAV file.
struct TonAufnahme {
    QString text;
    QByteArray wav;
};

namespace ton_dialog {

// A recording is ended by itself after this long.
inline constexpr qint64 maxAufnahmeMs = 5 * 60 * 1000;

// The recording dialog over the window of `kontext`; none when the user
// cancels.
QFuture<std::optional<TonAufnahme>> tonAufnehmen(QWidget* kontext);

// The playback dialog for the WAV `wav` of a comment titled `titel`; it
// starts playing as it opens. Completes when it is closed. Saving the
// recording as a file first asks `speichernErlaubt` when given (a protected
// document's sound leaves its password behind).
QFuture<void> tonAbspielen(QWidget* kontext, const QString& titel, const QByteArray& wav,
                           std::function<QFuture<bool>()> speichernErlaubt = {});

}  // namespace ton_dialog
}  // namespace velmor
