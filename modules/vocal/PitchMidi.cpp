/*
 * Turns incoming MIDI into a timeline of the held note and answers which note applies at a given
 * sample time. updateHeldNotes keeps the held notes in press order, newest last, and records
 * changes of the newest one in a 64-entry ring. midiNoteAt searches that ring backwards, which
 * relies on rising event times. activeNoteMask stands apart and lays the per-note overrides over
 * the scale.
 */
#include "modules/vocal/PitchCorrect.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

NoteMask activeNoteMask (const PitchCorrect& module) noexcept
{
    auto mask = scaleMask ((int) std::lround (module.key.get()), (int) std::lround (module.scale.get()));
    for (int n = 0; n < 12; ++n)
    {
        const long v = std::lround (module.notes[n].get());
        if (v == 1)
            mask[(size_t) n] = true;
        else if (v == 2)
            mask[(size_t) n] = false;
    }
    return mask;
}

void updateHeldNotes (PitchCorrect& m, const uint8_t* data, int numBytes, int startSample, int numSamples,
                      int64_t blockTime) noexcept
{
    int pos = 0;
    while (data != nullptr && pos + 6 <= numBytes)
    {
        int32_t position;
        uint16_t size;
        // Records are packed: a 4-byte sample position, a 2-byte length, then the message. memcpy
        // is used because the fields may be misaligned.
        std::memcpy (&position, data + pos, 4);
        std::memcpy (&size, data + pos + 4, 2);
        const uint8_t* bytes = data + pos + 6;
        pos += 6 + size;
        if (pos > numBytes)
            break;
        const int local = position - startSample;
        if (local < 0 || local >= numSamples || size < 3)
            continue;

        const int status = bytes[0], d1 = bytes[1] & 0x7f, d2 = bytes[2];
        const bool press = (status & 0xf0) == 0x90 && d2 > 0;
        const bool release = ((status & 0xf0) == 0x90 && d2 == 0) || (status & 0xf0) == 0x80;
        // Controllers 120 and 123 are All Sound Off and All Notes Off.
        const bool clear = (status & 0xf0) == 0xb0 && (d1 == 120 || d1 == 123);
        if (! (press || release || clear))
            continue;

        if (clear || m.heldCount == 0)
        {
            m.heldCount = 0;
            if (press)
                m.heldNotes[m.heldCount++] = (uint8_t) d1;
        }
        else
        {
            int kept = 0;
            // Removing the note first serves a release and also a repeated press, which then moves
            // to the newest place. With 60 and 64 held, releasing 64 returns to 60.
            for (int i = 0; i < m.heldCount; ++i)
                if (m.heldNotes[i] != d1)
                    m.heldNotes[kept++] = m.heldNotes[i];
            m.heldCount = kept;
            if (press)
            {
                if (m.heldCount == 16)
                {
                    // The list holds 16 notes; the oldest makes room for a new press.
                    std::memmove (m.heldNotes, m.heldNotes + 1, 15);
                    m.heldCount = 15;
                }
                m.heldNotes[m.heldCount++] = (uint8_t) d1;
            }
        }

        const int current = m.heldCount > 0 ? m.heldNotes[m.heldCount - 1] : -1;
        const int64_t time = blockTime + local;
        if (m.noteEventCount > 0)
        {
            auto& newest = m.noteEvents[(m.noteEventCount - 1) & 63];
            if (newest.note == current)
                continue;
            // Changes that fall on the same sample collapse into the last one, so event times keep
            // strictly increasing.
            if (newest.time >= time)
            {
                newest.note = current;
                continue;
            }
        }
        m.noteEvents[m.noteEventCount & 63] = { time, current };
        ++m.noteEventCount;
    }
    m.heldNote.store (m.heldCount > 0 ? m.heldNotes[m.heldCount - 1] : -1);
}

// The latest event at or before t decides. After a release the previous note holds for 0.15 s,
// which is 7200 samples at 48 kHz; -1 means no MIDI note.
int PitchCorrect::midiNoteAt (int64_t t) const noexcept
{
    if (! midiEnabled || midi.value == nullptr || std::lround (midi.get()) == 0)
        return -1;
    const int64_t oldest = std::max<int64_t> (0, noteEventCount - 64);
    for (int64_t i = noteEventCount - 1; i >= oldest; --i)
    {
        const auto& e = noteEvents[i & 63];
        if (e.time > t)
            continue;
        if (e.note >= 0)
            return e.note;
        // A short gap between two legato notes keeps the previous note.
        if ((double) (t - e.time) < 0.15 * sr && i - 1 >= oldest)
            return noteEvents[(i - 1) & 63].note;
        return -1;
    }
    return -1;
}

void PitchCorrect::handleMidi (const juce::MidiBuffer& buffer, int startSample, int numSamples)
{
    // Places the block's first sample at sampleCounter - numSamples, so sampleCounter must already
    // stand at the end of this block.
    updateHeldNotes (*this, buffer.data.begin(), buffer.data.size(), startSample, numSamples,
                     sampleCounter - numSamples);
}

} // namespace vh
