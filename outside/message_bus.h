#pragma once
// Window handles and window messages between the suite's programs.
//
// A window handle is an integer id that names a receiver: a callback that
// runs on the event loop of the process that registered it. A message is
// (msg, wParam, lParam), as the classic window messages are.
//
// - Inside a process, PostMessage queues the message on the receiver's event
//   loop; SendMessage calls the receiver at once and returns its answer.
// - To another process a message travels over a local socket named after the
//   handle. The sockets live in a folder only the user can open, the server
//   takes connections only from processes of the same user (the peer's uid is
//   checked) and a malformed frame closes the connection.
// - Handles are unique across processes: the process id in the high bits and
//   a counter in the low 16 bits.
// - A post to an unknown or dead handle does nothing and returns false at
//   once. Posts from one process to one handle arrive in the order posted.
//   A send is handled as soon as it arrives, ahead of posts still waiting in
//   the receiver's queue, as sent window messages are.
// - A send waits for its answer without running the event loop; two
//   processes sending to each other at the same moment each give up after the
//   wait and get 0.
//
// The bus is used from the thread that runs the program's event loop.

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>

// The same alias may also be declared by the shared definitions.
using TWindowHandle = qintptr;

// What a handle's owner does with a message; the result is what SendMessage
// gives back (posts ignore it).
using TMessageReceiver = std::function<qintptr(uint32_t msg, qintptr wParam, qintptr lParam)>;

// Registers a receiver and gives it a new handle; its socket is opened at
// once, so another process can post to the handle as soon as it is known.
// Returns 0 when the handle could not be made (no private folder).
TWindowHandle RegisterWindowHandle(TMessageReceiver receiver);
// Closes the handle: its socket is removed and messages still queued for it
// are dropped. Unknown handles are ignored.
void UnregisterWindowHandle(TWindowHandle handle);

// True for a handle registered in this process, or for another process's
// handle whose process runs and whose socket exists.
bool IsWindowHandleAlive(TWindowHandle handle);
// True when the handle was registered by this process.
bool IsOwnWindowHandle(TWindowHandle handle);

// Queues the message for the handle's receiver; false when the handle is 0,
// unknown or dead, or the message could not be handed over.
bool PostMessage(TWindowHandle handle, uint32_t msg, qintptr wParam, qintptr lParam);
// Delivers the message and waits for the receiver's answer (up to a few
// seconds for another process); 0 when the handle is unknown or dead or no
// answer came.
qintptr SendMessage(TWindowHandle handle, uint32_t msg, qintptr wParam, qintptr lParam);

// The folder of the bus's sockets (mode 0700, owned by the user); empty when
// it cannot be made safe.
QString MessageBusFolder();

// The process id encoded in a handle.
inline qint64 ProcessIdOfWindowHandle(TWindowHandle handle) { return static_cast<qint64>(handle) >> 16; }
