// Where the recording metadata lives inside an AVI recording of the media
// framework: a top-level "JUNK" chunk before the "movi" list whose payload
// begins with this tag, followed by the metadata slots. Every RIFF reader,
// the repair tool included, skips "JUNK" chunks.
#pragma once

#define KLV_AVI_META_TAG "KDMETA01"
#define KLV_AVI_META_TAG_SIZE 8
// Bytes of the payload before the first slot.
#define KLV_AVI_META_SLOT_OFFSET KLV_AVI_META_TAG_SIZE
