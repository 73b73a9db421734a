// The macro receive ring: frames that other units address to the card, queued for the
// macro engine while it drives the card. The ring lives in the session; ringLock guards its
// indexes, its full flag and every copy of a record.
#pragma once

namespace brondel {

struct Worker;

inline constexpr const char *kRingLockName = "VKRELMC";

// The library-wide receive-armed flag: set once the macro engine asked for frames, cleared
// by command 11 and by a new own address.
bool ReceiveArmed();
void SetReceiveArmed(bool armed);

// Step 2 of a pass: a pending request arms the receive.
void ArmReceivePass(Worker &worker);
// Step 4 of a pass: stores the received frame in the ring when asked for. False when the
// ring lock was not obtained (the worker ends with notification 3).
bool StoreReceivedPass(Worker &worker);

// Command handlers 11, 12 and 14.
bool HandleMacroEnter(Worker &worker);
bool HandleMacroLeave(Worker &worker);
bool HandleReceiveRequest(Worker &worker);

}  // namespace brondel
