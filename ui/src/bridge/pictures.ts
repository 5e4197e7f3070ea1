// The core keeps the large pictures of what it reads for the page and serves them on its own
// scheme: a picture's bytes at the first address, its data URL as text at the second.
export const PICTURE_PREFIX = 'brindlex://localhost/picture/';
export const PICTURE_TEXT_PREFIX = 'brindlex://localhost/picture-text/';
