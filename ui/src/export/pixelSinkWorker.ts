// The pixel sink's worker (pixelSink.ts): it only holds what it is sent until it is ended.
export {};
