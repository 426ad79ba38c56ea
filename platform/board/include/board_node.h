// Kernel nodes (sysfs files, GPIO lines) written through the board. On the
// board a write is the kernel's open, write and close; on a PC it acts on the
// node's file in the board folder and the journal gets a "node:" line.
#pragma once

// Writes the text to the node: open write-only and synchronous, write, close.
// 1 when the whole text was written, 0 when the node could not be opened or
// took less; a node that cannot be opened is not journaled.
int BoardNodeWrite(const char* node, const char* text);
// A node kept open: the descriptor of the node (read-write), or -1.
int BoardNodeOpen(const char* node);
// Writes the text at offset 0 of a node kept open; 1 when all of it was written.
int BoardNodeWriteOpen(int fd, const char* text);
void BoardNodeClose(int fd);
