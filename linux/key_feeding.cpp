// The launcher's two feeding points of the key queue: the poll loop's passes and the DOS shell's ticks.
#include "linux/key_feeding.h"

#include "host/host_state.h"
#include "pc/model/model.h"
#include "terminal/console.h"

void feedKeysAtPass(KeyPoster& poster) {
    if (!host.consoles) return;
    // The keyboard handler queues for the console that this pass shows.
    const uint16_t room = host.consoles[host.focusedIndex].inputRoom();
    poster.feedPass(room > replyRoom ? room - replyRoom : 0);
}

void feedKeysDuringShell(KeyPoster& poster) { poster.feedShell(modelKeyBufferRoom()); }
