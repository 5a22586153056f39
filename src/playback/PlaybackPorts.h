// What the playback controller needs from the parts it drives.
#pragma once

#include <cstdint>

namespace corvid {

class ISoundControl { public: virtual ~ISoundControl() = default; virtual bool Ready() const = 0; virtual void Start() = 0; virtual void Pause() = 0; virtual void SeekTo(uint32_t frame) = 0; virtual void SetVolume(int hundredthsDb) = 0; };

} // namespace corvid
