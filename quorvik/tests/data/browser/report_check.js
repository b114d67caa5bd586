// Checks a report page from inside the browser and writes the verdict into the page, where a
// headless browser's DOM dump shows it: "PASS", or one "FAIL: ..." line per fault. Loaded first
// in the page's head, so it sees every error of the page's own scripts and resources.
(function () {
  'use strict';

  var problems = [];
  window.addEventListener('error', function (event) {
    var target = event.target;
    var resource = target && (target.src || target.href);
    problems.push('error: ' + (resource ? 'cannot load ' + resource : event.message));
  }, true);
  var console_error = console.error;
  console.error = function () {
    problems.push('console: ' + Array.prototype.join.call(arguments, ' '));
    console_error.apply(console, arguments);
  };

  function shown(element) {
    return !element.hidden && element.offsetParent !== null && element.offsetHeight > 0;
  }

  // What a reader sees in the tables: a share's bar ends before its figure begins, and a day
  // ("2015-05-17") stays on one line.
  function check_cells() {
    Array.prototype.forEach.call(document.querySelectorAll('td.percent'), function (cell) {
      var bar = cell.querySelector('.bar');
      var share = cell.querySelector('.share');
      if (bar && share && bar.getClientRects().length > 0 && bar.offsetWidth > 0 &&
          bar.getBoundingClientRect().right > share.getBoundingClientRect().left) {
        problems.push('a share bar runs under its figure ' + share.textContent);
      }
    });
    Array.prototype.forEach.call(document.querySelectorAll('td'), function (cell) {
      if (/^\d{4}-\d\d-\d\d$/.test(cell.textContent)) {
        var range = document.createRange();
        range.selectNodeContents(cell);
        if (range.getClientRects().length > 1) {
          problems.push('the day ' + cell.textContent + ' is broken over lines');
        }
      }
    });
  }

  function check() {
    var expect = document.documentElement.getAttribute('data-expect');
    var sections = Array.prototype.slice.call(document.querySelectorAll('.section'));
    if (sections.length === 0) {
      problems.push('no sections');
    }
    Array.prototype.forEach.call(document.images, function (image) {
      if (!image.complete || image.naturalWidth === 0) {
        problems.push('picture not loaded: ' + image.getAttribute('src'));
      }
    });
    if (document.styleSheets.length === 0 || getComputedStyle(sections[0]).borderTopLeftRadius !== '10px') {
      problems.push('the style sheet did not apply');
    }

    var tabs = Array.prototype.slice.call(document.querySelectorAll('[role="tab"]'));
    if (expect === 'tabs') {
      if (tabs.length !== sections.length) {
        problems.push(tabs.length + ' tabs for ' + sections.length + ' sections');
      }
      tabs.forEach(function (tab, index) {
        tab.click();
        sections.forEach(function (section, other) {
          if (shown(section) !== (other === index)) {
            problems.push('tab ' + index + ': section ' + section.id + (other === index ? ' hidden' : ' shown'));
          }
        });
        if (tab.getAttribute('aria-selected') !== 'true') {
          problems.push('tab ' + index + ' not marked selected');
        }
      });
      if (tabs.length > 1) {
        tabs[0].click();
        tabs[0].focus();
        tabs[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
        if (document.activeElement !== tabs[1] || !shown(sections[1]) || shown(sections[0])) {
          problems.push('the arrow key does not move to the next tab');
        }
        tabs[1].dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
        if (!shown(sections[sections.length - 1])) {
          problems.push('End does not show the last tab');
        }
      }
    } else {
      if (tabs.length !== 0) {
        problems.push('tabs on a page that shows every section');
      }
      sections.forEach(function (section) {
        if (!shown(section)) {
          problems.push('section ' + section.id + ' hidden');
        }
      });
      check_cells();
    }

    var verdict = document.createElement('pre');
    verdict.id = 'verdict';
    verdict.textContent = problems.length === 0 ? 'PASS' : 'FAIL: ' + problems.join('\nFAIL: ');
    document.body.appendChild(verdict);
    if (window.parent !== window) {
      window.parent.postMessage(verdict.textContent, '*'); // shown in a frame of a phone's width
    }
  }

  window.addEventListener('load', function () {
    setTimeout(check, 0);
  });
})();
