// Keeps the page for a classroom without a network: every file of the
// page's folder it fetched is kept, and served from here when the network
// fails or takes too long. With a network the page comes from the server,
// so a new version reaches the class at the next start.
'use strict';
const CACHE = 'kavent';
const WAIT_MS = 4000;  // a school network that hangs counts as gone
const START = ['kavent.html', 'kavent.webmanifest', 'kavent-192.png', 'kavent-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(START)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

function fromNetwork(request) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timeout')), WAIT_MS);
    fetch(request).then((response) => {
      clearTimeout(timer);
      resolve(response);
    }, (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fromNetwork(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      // kavent.html?cfg=… is kavent.html when nothing else is kept.
      const kept = (await cache.match(request)) ||
                   (await cache.match(request, { ignoreSearch: true }));
      if (kept) return kept;
      throw error;
    }
  })());
});
