/*
 * Returns two JavaScript sources as raw string literals with static storage. The first gives
 * style.webkitTextSizeAdjust a working getter and setter on engines whose CSS lacks the property,
 * and stores the value in the body's or the html element's style attribute. The second runs in the
 * web view's own world, measures the document, and posts JSON to the tkDocument handler. Its text
 * zoom is read back from the declaration that the first script writes.
 */
#include "web/PageScripts.h"

namespace tk::web {

// Does nothing where CSS.supports accepts the property or where the prototype already defines it.
// Styles other than those of body and html only keep the value in a WeakMap. For those two
// elements, the setter strips each existing declaration and appends one. Example: 'color: red'
// with 120% becomes 'color: red; -webkit-text-size-adjust: 120%;'. An empty value leaves the rest
// of the attribute, or removes the attribute when nothing remains.
const char* PageScripts::textSizeAdjust()
{
    return R"JS((function () {
  if (window.CSS && CSS.supports && CSS.supports('-webkit-text-size-adjust', '100%')) return;
  var proto = window.CSSStyleDeclaration && CSSStyleDeclaration.prototype;
  if (!proto || Object.getOwnPropertyDescriptor(proto, 'webkitTextSizeAdjust')) return;
  var declaration = /\s*-webkit-text-size-adjust\s*:[^;]*;?/gi;
  var values = new WeakMap();
  function owner(style) {
    var b = document.body, d = document.documentElement;
    if (b && b.style === style) return b;
    if (d && d.style === style) return d;
    return null;
  }
  Object.defineProperty(proto, 'webkitTextSizeAdjust', {
    configurable: true,
    enumerable: true,
    get: function () {
      var el = owner(this);
      if (!el) return values.get(this) || '';
      var m = /-webkit-text-size-adjust\s*:\s*([^;]*)/i.exec(el.getAttribute('style') || '');
      return m ? m[1].trim() : '';
    },
    set: function (value) {
      var text = value == null ? '' : String(value).trim();
      var el = owner(this);
      if (!el) { values.set(this, text); return; }
      var rest = (el.getAttribute('style') || '').replace(declaration, '').trim();
      if (text) {
        if (rest && rest.charAt(rest.length - 1) !== ';') rest += ';';
        rest += (rest ? ' ' : '') + '-webkit-text-size-adjust: ' + text + ';';
      }
      if (rest) el.setAttribute('style', rest); else el.removeAttribute('style');
    }
  });
})();)JS";
}

// Installs once per page, guarded by window.__tkWebView, and only where the tkDocument handler
// exists. Mutations, loads, resizes, scrolls and font loading call soon, which folds them into one
// report per microtask; report skips text equal to the last one unless forced. The height leaves
// out the html::after inset, and z is the first N% found on body, then html, divided by 100, so
// 150% gives 1.5.
const char* PageScripts::documentObserver()
{
    return R"JS((function () {
  if (window.__tkWebView) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.tkDocument;
  if (!handler) return;
  var last = '', sequence = 0, queued = false;
  var adjust = /-webkit-text-size-adjust\s*:\s*([0-9.]+)%/i;
  function inset(root) {
    var h = parseFloat(getComputedStyle(root, '::after').height);
    return isFinite(h) ? h : 0;
  }
  function textZoom() {
    var elements = [document.body, document.documentElement];
    for (var i = 0; i < elements.length; ++i) {
      var style = elements[i] && elements[i].getAttribute('style');
      var m = style && adjust.exec(style);
      if (m) return parseFloat(m[1]) / 100;
    }
    return 1;
  }
  function report(force) {
    var root = document.documentElement;
    if (!root) return;
    var m = {
      w: Math.max(root.scrollWidth, innerWidth),
      h: Math.max(root.scrollHeight - inset(root), innerHeight),
      x: scrollX, y: scrollY, s: sequence, z: textZoom()
    };
    var text = JSON.stringify(m);
    if (!force && text === last) return;
    last = text;
    handler.postMessage(text);
  }
  function soon() {
    if (queued) return;
    queued = true;
    Promise.resolve().then(function () { queued = false; report(false); });
  }
  window.__tkWebView = {
    report: report,
    scrolled: function (s) { sequence = s; report(true); }
  };
  new MutationObserver(soon).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener('load', soon, true);
  addEventListener('load', soon);
  addEventListener('resize', soon);
  addEventListener('scroll', soon, { passive: true });
  if (window.ResizeObserver) {
    var ro = new ResizeObserver(soon);
    ro.observe(document.documentElement);
    if (document.body) ro.observe(document.body);
  }
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(soon);
  report(true);
})();)JS";
}

} // namespace tk::web
