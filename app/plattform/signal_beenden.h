#pragma once
// Ending the program on a signal the way it ends from its window: SIGTERM
// (the session ends, the user logs out), SIGINT and SIGHUP make the event
// loop return, so that what the program leaves behind is cleaned up as on
// every normal end (the copies handed to the mail program, the settings
// still being written) instead of the process dying on the spot.

namespace velmor::signal_beenden {

// Installs the handlers once; later calls do nothing. Needs a running
// QCoreApplication's thread to act on. The handler only writes a byte to a
// socket (async-signal-safe); the event loop reads it and quits. A second
// signal of the same kind ends the process as without the handler, so a
// program that hangs while cleaning up still goes.
void einrichten();

}  // namespace velmor::signal_beenden
