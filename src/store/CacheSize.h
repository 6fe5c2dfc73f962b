#pragma once

class ImageLoader;

// The size of the image loader's disk cache, in megabytes of 1024 x 1024
// bytes. Every item under the cache folder counts, sub-folders included (a
// folder adds its own entry size, as the file system reports it); symbolic
// links are not followed. An item whose attributes cannot be read adds 0; a
// missing or empty folder gives 0.
//
// Synchronous: the walk runs on the loader's disk-work queue after the disk
// work queued before it, and the caller waits. Never call it from that queue.
double getSize(ImageLoader& cache);
double getSize();
