// Opens a built web gallery as a visitor's browser does and writes what it finds into #report:
//   TOUR <link id> -> <page>     a link clicked, and the gallery page that its frame then shows
//   PAGE <page> images=<n>       a page opened (a frame inside it as "<page> > <frame page>"), with
//                                the number of its visible images
//   FAULT <text>                 an image that is not decoded, a link or frame that leads outside
//                                the gallery's files, a frame that did not load, a link aimed at a
//                                frame that the frame set lacks
//   DONE                         the end; without it the run was cut short
// gallery.js defines `gallery`: root (the gallery folder's file URL, ending in "/"), files (every
// file in it, "/"-separated and not encoded), pages (the pages to open one by one), entry (the page
// a visitor opens first) and tour (ids of the links to click in turn; an id also matches the
// numbered ids of filled thumbnail cells).
'use strict';

const report = [];

function say(line) {
  report.push(line);
  document.getElementById('report').textContent = report.join('\n');
}

const fault = text => say('FAULT ' + text);

function encodePath(path) {
  return path.split('/').map(encodeURIComponent).join('/');
}

// The gallery file that a URL names, or null when it lies elsewhere.
function galleryPath(url) {
  const parsed = new URL(url);
  if (parsed.protocol !== 'file:')
    return null;
  const path = decodeURIComponent(parsed.pathname);
  const root = decodeURIComponent(new URL(gallery.root).pathname);
  return path.startsWith(root) ? path.slice(root.length) : null;
}

function reaches(url) {
  const path = galleryPath(url);
  return path !== null && gallery.files.includes(path);
}

function visible(element) {
  return element.getClientRects().length > 0;
}

function nextLoad(frame) {
  return new Promise(resolve => frame.addEventListener('load', resolve, {once: true}));
}

async function openPage(path) {
  const frame = document.createElement('iframe');
  frame.width = 800;
  frame.height = 600;
  frame.src = new URL(encodePath(path), gallery.root).href;
  const loaded = nextLoad(frame);
  document.getElementById('pages').appendChild(frame);
  await loaded;
  return frame;
}

// Drawing a picture decodes it whole; its middle pixel is opaque, as every gallery picture is.
function decoded(image) {
  if (!image.complete || image.naturalWidth === 0 || image.naturalHeight === 0)
    return false;
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const middle = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
  return middle[3] === 255;
}

// Synchronous throughout: a script that waits for anything but a load lets the run's time run out.
function checkImages(doc, name) {
  let count = 0;
  for (const image of doc.images) {
    if (!visible(image))
      continue;
    ++count;
    if (!reaches(image.src))
      fault(`${name}: image ${image.getAttribute('src')} lies outside the gallery`);
    if (!decoded(image))
      fault(`${name}: image ${image.getAttribute('src')} is not decoded`);
  }
  return count;
}

function checkLinks(doc, name, frameSet) {
  for (const link of doc.querySelectorAll('a[href], link[href]')) {
    if (!reaches(link.href))
      fault(`${name}: link ${link.getAttribute('href')} leads nowhere`);
    const target = link.getAttribute('target');
    if (target && frameSet && !frameSet.querySelector(`iframe[name="${target}"]`))
      fault(`${name}: link ${link.id} aims at a frame "${target}" that the frame set lacks`);
  }
  for (const sheet of doc.querySelectorAll('link[rel=stylesheet]')) {
    if (!sheet.sheet)
      fault(`${name}: style sheet ${sheet.getAttribute('href')} did not load`);
  }
}

// Checks a document and, through its frames, the documents inside it.
function checkDocument(doc, name, frameSet) {
  const images = checkImages(doc, name);
  checkLinks(doc, name, frameSet);
  say(`PAGE ${name} images=${images}`);
  for (const frame of doc.querySelectorAll('iframe')) {
    const inner = frame.contentDocument;
    const url = frame.contentWindow ? frame.contentWindow.location.href : 'about:blank';
    if (!inner || inner.readyState !== 'complete' || !reaches(url)) {
      fault(`${name}: frame ${frame.id} did not load a gallery page (${url})`);
      continue;
    }
    checkDocument(inner, `${name} > ${galleryPath(url)}`, doc);
  }
}

// Every document in the frame tree below a frame, the frame's own first.
function documentsIn(frame) {
  const found = [];
  const walk = doc => {
    found.push(doc);
    for (const inner of doc.querySelectorAll('iframe'))
      if (inner.contentDocument)
        walk(inner.contentDocument);
  };
  if (frame.contentDocument)
    walk(frame.contentDocument);
  return found;
}

function findLink(top, id) {
  for (const doc of documentsIn(top)) {
    for (const link of doc.querySelectorAll('a[id]')) {
      if ((link.id === id || link.id.startsWith(id + '_')) && visible(link))
        return link;
    }
  }
  return null;
}

// Clicks the links of the tour in turn; each must bring its target frame (its own frame when it
// names none) to the page it links to.
async function tour(top) {
  for (const id of gallery.tour) {
    const link = findLink(top, id);
    if (!link) {
      fault(`tour: no visible link ${id}`);
      return;
    }
    const target = link.getAttribute('target');
    const frame = target ? top.contentDocument.querySelector(`iframe[name="${target}"]`)
                         : link.ownerDocument.defaultView.frameElement;
    if (!frame) {
      fault(`tour: link ${link.id} aims at a missing frame "${target}"`);
      return;
    }
    const loaded = nextLoad(frame);
    link.click();
    await loaded;
    const shown = galleryPath(frame.contentWindow.location.href);
    if (shown !== galleryPath(link.href))
      fault(`tour: link ${link.id} to ${link.getAttribute('href')} showed ${shown}`);
    say(`TOUR ${link.id} -> ${shown}`);
  }
}

async function run() {
  try {
    // The tour runs alone: frame names are looked up across the whole window.
    await tour(await openPage(gallery.entry));
    const frames = await Promise.all(gallery.pages.map(openPage));
    for (let i = 0; i < frames.length; ++i)
      checkDocument(frames[i].contentDocument, gallery.pages[i], null);
  } catch (error) {
    fault(`harness: ${error}`);
  }
  say('DONE');
}

window.addEventListener('load', run);
